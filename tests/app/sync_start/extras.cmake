# The device table, the sync start and the device events, from the
# application's code, on the sync window fixture of tests/app/sync.
target_link_libraries(${target} PRIVATE corvane_app)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/app/sync/SyncWindowTest.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/app/sync)
# QuaZip to build the language pack of the language restore at run time.
if(NOT TARGET QuaZip::QuaZip)
  find_package(QuaZip-Qt5 REQUIRED)
endif()
target_link_libraries(${target} PRIVATE QuaZip::QuaZip)
