# The page bridge, the sync controller and the application controller's
# sync windows and states, from the application's code.
target_link_libraries(${target} PRIVATE corvane_app)
