# docs/reference.md is what zelk-run --list prints: fails when the page no
# longer matches the extension.
execute_process(COMMAND ${EMULATOR} ${RUNNER} --list RESULT_VARIABLE rc OUTPUT_VARIABLE listed ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zelk-run --list failed (${rc}):\n${err}")
endif()
file(READ ${PAGE} page)
if(NOT listed STREQUAL page)
  message(FATAL_ERROR "${PAGE} no longer matches the extension; write it again with\n"
                      "  build/zelk-run --list > docs/reference.md")
endif()
