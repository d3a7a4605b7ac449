# The whole application against the loopback stand-ins on the fixed ports
# of this folder's hosts.conf: one test at a time.
#
# e2e_support: what the tests, the demo and the full-sync benchmark share
# (the sample training computer, the stand-ins where the configuration
# expects them, the sync state watch, screenshots).
file(GLOB e2e_support_sources CONFIGURE_DEPENDS ${dir}/rig/*.cpp)
add_library(e2e_support STATIC ${e2e_support_sources})
set_target_properties(e2e_support PROPERTIES AUTOMOC ON)
target_include_directories(e2e_support PUBLIC ${dir}/rig)
target_link_libraries(e2e_support PUBLIC corvane_app app_test_support)
target_link_libraries(${target} PRIVATE e2e_support)
set(extra_test_properties RESOURCE_LOCK e2e_standins)
# Each test program runs in a network namespace of its own where it may.
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${dir}/../support/own_network.sh)

# `make demo`: Corvane's own start-up with a simulated training computer on
# the network link and the stand-ins; each run writes its own hosts.conf in
# a folder of its own below runs/.
set(demo_dir ${CMAKE_CURRENT_BINARY_DIR}/e2e/demo)
add_executable(corvane_demo ${dir}/demo/corvane_demo.cpp ${dir}/demo/DemoRunFolder.cpp)
target_link_libraries(corvane_demo PRIVATE e2e_support app_sanitizer_options)
set_target_properties(corvane_demo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${demo_dir})

# Corvane's own start-up with the real provider and device library on the
# library's drivers over test sources, which the tests of Corvane's end
# start; beside the tests, so that it reads their hosts.conf.
add_executable(corvane_real_probe ${dir}/probe/corvane_real_probe.cpp)
target_link_libraries(corvane_real_probe PRIVATE e2e_support app_sanitizer_options)
set_target_properties(corvane_real_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${app_test_dir})
add_dependencies(${target} corvane_real_probe Corvane corvane_demo)

# Preloaded into Corvane by the tests of its end: ends the display as Qt's X
# platform titles its first window.
add_library(display_end_at_title MODULE ${dir}/probe/display_end_at_title.cpp)
target_link_libraries(display_end_at_title PRIVATE ${CMAKE_DL_LIBS} xcb)
set_target_properties(display_end_at_title PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${app_test_dir} PREFIX "")
add_dependencies(${target} display_end_at_title)
