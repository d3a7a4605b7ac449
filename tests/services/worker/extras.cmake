# Qt Test for QSignalSpy; the device library's fakes (links, drivers) for a
# real engine and real core sessions; moc for the tests' own receivers;
# QuaZip to build firmware packages at run time.
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
if(NOT TARGET QuaZip::QuaZip)
  find_package(QuaZip-Qt5 REQUIRED)
endif()
set_target_properties(${target} PROPERTIES AUTOMOC ON)
target_link_libraries(${target} PRIVATE Qt5::Test kelvo_test_support QuaZip::QuaZip)
