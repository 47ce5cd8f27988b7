# The help file opens: extract_chmLib reads every file back out of it into
# OUT, among them the pages, the contents and the index that chmcmd put in.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${EXTRACT} ${CHM} ${OUT} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(failed)
  message(FATAL_ERROR "extract_chmLib cannot open ${CHM}:\n${output}")
endif()
foreach(file "#SYSTEM" zelk.hhc zelk.hhk index.html)
  if(NOT EXISTS "${OUT}/${file}")
    message(FATAL_ERROR "${CHM} holds no ${file}; extract_chmLib said:\n${output}")
  endif()
endforeach()
