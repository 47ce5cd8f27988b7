# Runs zelk-run with ARGS ("|" between arguments) in DIR and checks its exit
# status against RC, the start of its standard error against STDERR and, when
# given, that its standard output contains STDOUT. EMULATOR, when set, runs
# RUNNER (Wine for the Windows runner).
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${RUNNER} ${args} WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(failed "")
if(NOT rc STREQUAL RC)
  string(APPEND failed "exit status ${rc}, expected ${RC}\n")
endif()
string(FIND "${err}" "${STDERR}" at)
if(NOT at EQUAL 0)
  string(APPEND failed "standard error does not start with:\n${STDERR}\n")
endif()
if(DEFINED STDOUT)
  string(FIND "${out}" "${STDOUT}" at)
  if(at EQUAL -1)
    string(APPEND failed "standard output does not hold:\n${STDOUT}\n")
  endif()
endif()
if(failed)
  message(FATAL_ERROR "zelk-run ${args}\n${failed}--- standard output:\n${out}--- standard error:\n${err}")
endif()
