# One library per source folder, and layers that hold.
#
#   cobaltine_library(name [DEPS lib...] [HEADERS folder/file.hpp...] [EXCLUDE file.cpp...])
#
# The sources of the calling folder are globbed, so adding a file needs no edit. Each library
# gets an include root of its own in the build folder, <build>/include/<name>/, that holds
# links to its own folder's headers under their usual spelling ("services/clock.hpp"). A
# library's compile line sees its own root and, through DEPS, the roots of what it depends
# on, transitively; nothing else. An include against the layer order therefore fails to
# compile. HEADERS names single headers of another folder that the library may include
# without linking it (the buses see the clock and nothing else of the platform).
# EXCLUDE leaves sources of the folder out of the library (an executable's main.cpp).
set(COBALTINE_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)

function(cobaltine_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;HEADERS;EXCLUDE" ${ARGN})

  set(root ${COBALTINE_INCLUDE_ROOTS}/${name})
  file(REMOVE_RECURSE ${root})
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  foreach(header ${headers} ${ARG_HEADERS})
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${header})
      message(FATAL_ERROR "cobaltine_library(${name}): no header src/${header}")
    endif()
    get_filename_component(header_folder ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${header_folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${header} ${root}/${header} SYMBOLIC)
  endforeach()
  file(MAKE_DIRECTORY ${root})

  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${root})
  target_link_libraries(${name} ${scope} ${ARG_DEPS})
endfunction()
