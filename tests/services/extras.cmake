# Qt Test for QSignalSpy; QuaZip to build the archive fixtures at run time.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
if(NOT TARGET QuaZip::QuaZip)
  find_package(QuaZip-Qt5 REQUIRED)
endif()
find_package(ZLIB REQUIRED)
target_link_libraries(${target} PRIVATE Qt5::Test QuaZip::QuaZip ZLIB::ZLIB)
