# The content-server client and the reply check of the application's code.
target_link_libraries(${target} PRIVATE corvane_app)
