# The built-in resource collection, linked in directly so that its static
# registration runs.
target_link_libraries(${target} PRIVATE corvane_resources)
