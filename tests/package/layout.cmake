# The archive holds exactly the package's layout: the extension, its help,
# the runner, README.txt, every example sheet of examples/ with its expected
# output and the editors' two files; no other file or folder, and no folder
# around them.
cmake_minimum_required(VERSION 3.20)
execute_process(COMMAND ${UNZIP} -Z1 ${ZIP} RESULT_VARIABLE failed OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "unzip cannot list ${ZIP}:\n${errors}")
endif()
string(REPLACE "\n" ";" listed "${listing}")
list(FILTER listed EXCLUDE REGEX "^$")
# Folder entries may stand for the layout's folders, and for nothing else.
list(REMOVE_ITEM listed Extensions/ Help/ Tools/ Examples/ Lua/)

set(expected Extensions/zelk.mfx Help/zelk.chm Tools/zelk-run.exe README.txt Lua/zelk.d.lua Lua/zelk.luacheckrc)
file(GLOB sheets RELATIVE ${EXAMPLES} ${EXAMPLES}/*.events)
foreach(sheet IN LISTS sheets)
  string(REGEX REPLACE "\\.events$" ".expected" output ${sheet})
  list(APPEND expected Examples/${sheet} Examples/${output})
endforeach()

list(SORT listed)
list(SORT expected)
if(NOT listed STREQUAL expected)
  set(extra ${listed})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${listed})
  message(FATAL_ERROR "the archive's layout is not the package's:\n  missing: ${missing}\n  not in the layout: ${extra}")
endif()
