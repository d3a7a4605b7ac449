# The device table, the sync start and the device events, from the
# application's code, on the sync window fixture of tests/app/sync.
target_link_libraries(${target} PRIVATE corvane_app)
target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/app/sync/SyncWindowTest.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/app/sync)
