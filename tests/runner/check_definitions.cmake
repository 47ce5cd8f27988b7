# The editors' files are what zelk-defs writes from the extension's tables:
# fails when a file no longer matches them.
execute_process(COMMAND ${GENERATOR} ${KIND} RESULT_VARIABLE rc OUTPUT_VARIABLE generated ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zelk-defs ${KIND} failed (${rc}):\n${err}")
endif()
file(READ ${FILE} committed)
if(NOT generated STREQUAL committed)
  file(RELATIVE_PATH relative ${CMAKE_CURRENT_LIST_DIR}/../.. ${FILE})
  message(FATAL_ERROR "${FILE} no longer matches the extension's tables; write it again with\n"
                      "  build/zelk-defs ${KIND} > ${relative}")
endif()
