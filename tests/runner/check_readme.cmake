# The README shows examples/demo.events and what it prints, word for word:
# its standard output and, run as the README gives the command, the reports
# on its standard error. EMULATOR, when set, runs RUNNER.
file(READ ${ROOT}/README.md readme)
foreach(part examples/demo.events examples/demo.expected)
  file(READ ${ROOT}/${part} text)
  string(FIND "${readme}" "```\n${text}```" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md no longer shows ${part} as it is")
  endif()
endforeach()
execute_process(COMMAND ${EMULATOR} ${RUNNER} --frames 3 examples/demo.events WORKING_DIRECTORY ${ROOT}
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the demo ended with status ${rc}:\n${err}")
endif()
string(FIND "${readme}" "```\n${err}```" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md no longer shows the demo's standard error as it is:\n${err}")
endif()
