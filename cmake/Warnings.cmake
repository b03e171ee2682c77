# Warnings are errors in the project's own builds (COBALTINE_WERROR); sanitizers are a build
# option that the test run really uses.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(COBALTINE_WERROR)
  add_compile_options(-Werror)
endif()
if(COBALTINE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# ThreadSanitizer for the code that runs threads (a gang's ports); it cannot share a build
# with AddressSanitizer.
if(COBALTINE_TSAN)
  if(COBALTINE_SANITIZE)
    message(FATAL_ERROR "COBALTINE_TSAN and COBALTINE_SANITIZE cannot be on in one build")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# g++ 12 at -O3 reports std::string concatenation as overlapping copies (a false positive
# of that release's -Wrestrict in its own headers); a Release build must still build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
