# Qt Test for QSignalSpy; QuaZip to build the archive fixtures at run time.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
if(NOT TARGET QuaZip::QuaZip)
  find_package(QuaZip-Qt5 REQUIRED)
endif()
find_package(ZLIB REQUIRED)
target_link_libraries(${target} PRIVATE Qt5::Test QuaZip::QuaZip ZLIB::ZLIB)
# The other process of the settings store's tests (it holds the store's lock
# or writes the store until it is killed), beside the test program.
add_executable(settings_writer ${dir}/settings_writer/settings_writer.cpp)
target_link_libraries(settings_writer PRIVATE qxlib)
add_dependencies(${target} settings_writer)
