# The page bridge's contract, the device request relay and the local and
# offline files, from the application's code.
target_link_libraries(${target} PRIVATE corvane_app)
# The application-controller fixture of the sync window tests.
target_sources(${target} PRIVATE ${dir}/../sync/SyncWindowTest.cpp)
target_include_directories(${target} PRIVATE ${dir}/../sync)
