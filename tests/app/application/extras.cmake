# The application's code, and the probe program that the start-up tests run
# as a first or second instance: the same start-up with a fake connection
# provider, built into this folder's output folder (its hosts.conf).
target_link_libraries(${target} PRIVATE corvane_app)
add_executable(corvane_probe ${dir}/probe/corvane_probe.cpp)
target_link_libraries(corvane_probe PRIVATE corvane_app app_test_support app_sanitizer_options)
set_target_properties(corvane_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${app_test_dir})
add_dependencies(${target} corvane_probe)
