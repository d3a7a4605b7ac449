# The built-in resource collection, linked in directly so that its static
# registration runs.
target_link_libraries(${target} PRIVATE corvane_resources)
# Fake window objects of the quick dialog tests.
set_target_properties(${target} PROPERTIES AUTOMOC ON)
