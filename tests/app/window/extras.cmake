# The web view, the sync window object and the page rules, from the
# application's code.
target_link_libraries(${target} PRIVATE corvane_app)
