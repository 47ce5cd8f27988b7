# Checks the include graph of the extension's folders against the floors
# that the README's layout table gives them:
#   cmake -DROOT=DIR -P check_layers.cmake
# A file may include files of its own folder and of folders on lower floors
# only, and no file may reach itself through a chain of includes. Folders
# without a floor (the host stand-in, the tools, the tests) are not checked.
cmake_minimum_required(VERSION 3.20)
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

file(STRINGS "${ROOT}/README.md" rows REGEX "^\\| [0-9]+ \\| `[a-z0-9_]+/` \\|")
if(NOT rows)
  message(FATAL_ERROR "${ROOT}/README.md: no layout table with floors")
endif()
set(folders "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "^\\| ([0-9]+) \\| `([a-z0-9_]+)/`" _ "${row}")
  set(floor_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
  list(APPEND folders ${CMAKE_MATCH_2})
endforeach()

set(failures "")
set(files "")
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY "${ROOT}/${folder}")
    list(APPEND failures "${folder}/: in the layout table but not in the tree")
  endif()
  file(GLOB found RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  list(APPEND files ${found})
endforeach()

# The arrows: each file's includes of the project's own files, checked
# against the floors on the way.
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" from "${file}")
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(to_${file} "")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "\"([^\"]+)\"" _ "${line}")
    set(target "${CMAKE_MATCH_1}")
    if(NOT target MATCHES "/")
      continue()  # a system or Lua header
    endif()
    string(REGEX MATCH "^[^/]+" into "${target}")
    if(NOT DEFINED floor_${into})
      list(APPEND failures "${file} includes ${target}, outside the extension's folders")
    elseif(NOT into STREQUAL from AND NOT floor_${into} LESS floor_${from})
      list(APPEND failures
        "${file} includes ${target}: floor ${floor_${from}} (${from}/) may not reach floor ${floor_${into}} (${into}/)")
    endif()
    list(APPEND to_${file} "${target}")
  endforeach()
endforeach()

# A cycle, through a depth-first walk that marks each file open while its
# includes are walked and done after.
function(walk file)
  set(state_${file} open)
  foreach(next IN LISTS to_${file})
    if(state_${next} STREQUAL "open")
      list(APPEND failures "${file} includes ${next}, which leads back to ${file}")
    elseif(NOT state_${next} STREQUAL "done")
      walk("${next}")
    endif()
  endforeach()
  # The marks of the files walked below return with the walk.
  get_cmake_property(marks VARIABLES)
  foreach(mark IN LISTS marks)
    if(mark MATCHES "^state_")
      set(${mark} "${${mark}}" PARENT_SCOPE)
    endif()
  endforeach()
  set(state_${file} done PARENT_SCOPE)
  set(failures "${failures}" PARENT_SCOPE)
endfunction()
foreach(file IN LISTS files)
  if(NOT state_${file} STREQUAL "done")
    walk("${file}")
  endif()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "includes against the floors of the layout table:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "${count} files, every include down a floor or within its folder, no cycle")
