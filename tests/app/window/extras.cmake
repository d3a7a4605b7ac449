# The web view, the sync window object and the page rules, from the
# application's code.
target_link_libraries(${target} PRIVATE corvane_app)
# The queued receiver of the nested-turn test has slots.
set_target_properties(${target} PROPERTIES AUTOMOC ON)
