# Compiler settings shared by every target: warnings, ccache and the sanitizer builds.
#   -DSANITIZE=address,undefined   AddressSanitizer and UndefinedBehaviorSanitizer
#   -DSANITIZE=thread              ThreadSanitizer
set(SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")
option(CORVANE_BENCH "Build the benchmarks under bench/" OFF)
option(CORVANE_FUZZ "Build the libFuzzer targets under fuzz/ (clang)" OFF)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)

if(SANITIZE)
  add_compile_options(-fsanitize=${SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${SANITIZE})
  if(SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

if(CORVANE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
