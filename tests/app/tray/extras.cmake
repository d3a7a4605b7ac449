# The tray icon and its animation, from the application's code.
target_link_libraries(${target} PRIVATE corvane_app)
