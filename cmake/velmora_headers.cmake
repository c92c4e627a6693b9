# velmora_headers(<target> <PUBLIC|PRIVATE> <folder>...)
#
# What a target's users may include: the headers of its own folders below src/, each as
# "<folder>/<name>.h" (session/value.h, host/db/open_database.h). The target gets an include root
# of its own in the build tree that holds links to exactly those headers and to no others, not
# even those of its subfolders (host/ does not give host/db/). So a target includes what its own
# folders and the libraries it links offer, and nothing else: a header of a library it does not
# link is not found, and the arrows of target_link_libraries are the layering the folders'
# READMEs state. Headers are found anew when the build is configured (a new header: re-run cmake,
# which the build does by itself).
if(NOT DEFINED VELMORA_SOURCE_ROOT)
  set(VELMORA_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/../src)
endif()
get_filename_component(VELMORA_SOURCE_ROOT ${VELMORA_SOURCE_ROOT} ABSOLUTE)

# velmora_header_files(<target> <INTERFACE|PUBLIC|PRIVATE> <folder>/<name>.h...)
#
# The same for single headers: a port that a library offers apart from its folder (an INTERFACE
# library of that header alone), so that a user reaches the port and nothing else of the folder.
function(velmora_header_files target scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  foreach(file ${ARGN})
    if(NOT EXISTS ${VELMORA_SOURCE_ROOT}/${file})
      message(FATAL_ERROR "velmora_header_files(${target}): no file src/${file}")
    endif()
    get_filename_component(folder ${file} DIRECTORY)
    file(MAKE_DIRECTORY ${root}/${folder})
    file(CREATE_LINK ${VELMORA_SOURCE_ROOT}/${file} ${root}/${file} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

function(velmora_headers target scope)
  set(files)
  foreach(folder ${ARGN})
    if(NOT IS_DIRECTORY ${VELMORA_SOURCE_ROOT}/${folder})
      message(FATAL_ERROR "velmora_headers(${target}): no folder src/${folder}")
    endif()
    file(GLOB headers RELATIVE ${VELMORA_SOURCE_ROOT} CONFIGURE_DEPENDS
         ${VELMORA_SOURCE_ROOT}/${folder}/*.h)
    list(APPEND files ${headers})
  endforeach()
  velmora_header_files(${target} ${scope} ${files})
endfunction()
