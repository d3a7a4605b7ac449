# Map downloads, application update downloads and the update's installation,
# against the stand-ins on this folder's fixed ports (hosts.conf).
target_link_libraries(${target} PRIVATE corvane_app)
set(extra_test_properties RESOURCE_LOCK downloads_standins)
