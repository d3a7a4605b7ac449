# The application's code, and the probe programs, built into this folder's
# output folder (its hosts.conf): the one that the start-up tests run as a
# first or second instance (the same start-up with a fake connection
# provider, its start held at a tray call where a test asks), the one
# that sends Qt's messages of a platform set-up after the check of the
# display, and a desktop's tray of the notification-item kind.
target_link_libraries(${target} PRIVATE corvane_app)
add_executable(corvane_probe ${dir}/probe/corvane_probe.cpp ${dir}/probe/tray_hold.cpp)
target_link_libraries(corvane_probe PRIVATE corvane_app app_test_support app_sanitizer_options ${CMAKE_DL_LIBS})
set_target_properties(corvane_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${app_test_dir})
add_dependencies(${target} corvane_probe)
add_executable(platform_failure_probe ${dir}/probe/platform_failure_probe.cpp)
target_link_libraries(platform_failure_probe PRIVATE corvane_app app_sanitizer_options)
target_include_directories(platform_failure_probe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
set_target_properties(platform_failure_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${app_test_dir})
add_dependencies(${target} platform_failure_probe)
add_executable(status_notifier_watcher ${dir}/probe/status_notifier_watcher.cpp)
set_target_properties(status_notifier_watcher PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${app_test_dir})
target_link_libraries(status_notifier_watcher PRIVATE Qt5::DBus app_sanitizer_options)
add_dependencies(${target} status_notifier_watcher)
