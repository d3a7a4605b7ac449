# A second shared object that throws the library's exceptions, so that the
# tests catch them across a library boundary.
if(NOT TARGET kelvo_thrower)
  add_library(kelvo_thrower SHARED ${dir}/thrower/thrower.cpp)
  target_link_libraries(kelvo_thrower PUBLIC kelvo2.0)
endif()
target_link_libraries(${target} PRIVATE kelvo_thrower)
