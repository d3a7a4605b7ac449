# The page bridge's web transfers, desktop services, language copy and
# firmware download, against the stand-ins on this folder's fixed ports.
target_link_libraries(${target} PRIVATE corvane_app)
set(extra_test_properties RESOURCE_LOCK transfers_standins)
# The loopback request catcher has signals and slots.
set_target_properties(${target} PROPERTIES AUTOMOC ON)
# QuaZip and zlib to build an archive fixture at run time.
if(NOT TARGET QuaZip::QuaZip)
  find_package(QuaZip-Qt5 REQUIRED)
endif()
find_package(ZLIB REQUIRED)
target_link_libraries(${target} PRIVATE QuaZip::QuaZip ZLIB::ZLIB)
# Each test program runs in a network namespace of its own where it may: the
# proxy tests place a proxy off loopback there.
set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR ${dir}/../../support/own_network.sh)
