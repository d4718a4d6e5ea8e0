# `cmake --build build --target uninstall`: removes what the last
# `cmake --install build` put, as listed in its install_manifest.txt, and
# the game's own folders (those named dicedare, such as share/doc/dicedare)
# once they are empty. Shared folders such as bin and share/man/man6 stay:
# other programs use them, and a login adds ~/.local/bin to PATH only while it
# exists. Nothing is removed that the manifest does not name.
set(manifest ${CMAKE_CURRENT_BINARY_DIR}/install_manifest.txt)
if(NOT EXISTS ${manifest})
  message(FATAL_ERROR "nothing to uninstall: ${manifest} is missing (run cmake --install first)")
endif()
file(STRINGS ${manifest} installed)
set(folders)
foreach(file IN LISTS installed)
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing: ${file}")
    file(REMOVE "${file}")
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  while(folder MATCHES "/dicedare(/|$)")
    list(APPEND folders ${folder})
    get_filename_component(folder ${folder} DIRECTORY)
  endwhile()
endforeach()
# Deepest first, so a folder is empty when its subfolders are gone.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  file(GLOB left "${folder}/*" "${folder}/.*")
  if(IS_DIRECTORY ${folder} AND NOT left)
    message(STATUS "Removing folder: ${folder}")
    file(REMOVE_RECURSE ${folder})
  endif()
endforeach()
