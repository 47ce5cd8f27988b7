# Unzips the archive afresh into UNPACKED, as an author would.
cmake_minimum_required(VERSION 3.20)
file(REMOVE_RECURSE ${UNPACKED})
file(MAKE_DIRECTORY ${UNPACKED})
execute_process(COMMAND ${UNZIP} -q ${ZIP} -d ${UNPACKED} RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "unzip cannot unpack ${ZIP}:\n${errors}")
endif()
