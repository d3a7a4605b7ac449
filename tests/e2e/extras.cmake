# The whole application against the loopback stand-ins on the fixed ports
# of this folder's hosts.conf: one test at a time.
target_link_libraries(${target} PRIVATE corvane_app)
set(extra_test_properties RESOURCE_LOCK e2e_standins)
