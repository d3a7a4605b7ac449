# The built-in resource collection, linked in directly so that its static
# registration runs.
target_link_libraries(${target} PRIVATE corvane_resources)
# The bridge doubles of the endpoint and common library tests have signals;
# the endpoint tests' page sits in a collection of its own beside the
# built-in one.
set_target_properties(${target} PROPERTIES AUTOMOC ON)
qt5_add_resources(endpoint_test_resources ${CMAKE_CURRENT_LIST_DIR}/endpoint_test.qrc)
target_sources(${target} PRIVATE ${endpoint_test_resources})
# The window's size rule for pages (PageMetrics), from the application's code.
target_link_libraries(${target} PRIVATE corvane_app)
