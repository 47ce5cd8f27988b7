# A sheet that exists but cannot be read: a file without read permission, or,
# for a user who may read every file, one whose bytes cannot be read
# (/proc/self/mem opens, but reading its first page fails; under Wine the
# Windows runner reaches the same file through Wine's drive for the root).
set(sheet ${WORK}/unreadable.events)
file(WRITE ${sheet} "on start\n  print 1\n")
file(CHMOD ${sheet} PERMISSIONS OWNER_WRITE)
file(READ ${sheet} readable)
if(NOT readable STREQUAL "")
  file(REMOVE ${sheet})
  set(sheet /proc/self/mem)
  if(NOT EXISTS ${sheet})
    message("skipped: this user can read any file")
    return()
  endif()
endif()
execute_process(COMMAND ${EMULATOR} ${RUNNER} ${sheet} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT sheet STREQUAL /proc/self/mem)
  file(REMOVE ${sheet})
endif()
if(NOT rc EQUAL 1 OR NOT err STREQUAL "${sheet}: cannot be read\n")
  message(FATAL_ERROR "exit status ${rc}, standard error:\n${err}")
endif()
