# Qt Test for QSignalSpy; the device library's fakes (links, drivers) for a
# real engine and real core sessions; moc for the tests' own receivers.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
set_target_properties(${target} PROPERTIES AUTOMOC ON)
target_link_libraries(${target} PRIVATE Qt5::Test kelvo_test_support)
