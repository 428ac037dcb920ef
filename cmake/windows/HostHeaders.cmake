# Header-only libraries installed on the build machine serve the Windows build as they are.
# Each is reached through a folder that holds only its own headers, so that the build
# machine's C library headers never mix with the target's.
function(kvtt_host_header_library target header folder)
  if(TARGET ${target})
    return()
  endif()
  find_path(_kvtt_host_${folder} ${header} PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT _kvtt_host_${folder})
    message(FATAL_ERROR "${header} not found on the build machine (scripts/install-deps.sh installs it)")
  endif()
  set(staged ${CMAKE_BINARY_DIR}/host-headers/${folder})
  file(MAKE_DIRECTORY ${staged})
  file(CREATE_LINK ${_kvtt_host_${folder}}/${folder} ${staged}/${folder} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
endfunction()
