# Without --extension zelk-run loads the library beside itself, else the one
# in ../Extensions as a package installs it, else fails naming the first.
# A copy of RUNNER is set up in WORK with the real library (REAL) and the
# faulty stand-in (FAULTY), which --list tells apart: only the real one has
# "Run String".
cmake_minimum_required(VERSION 3.20)
get_filename_component(runner_name ${RUNNER} NAME)
get_filename_component(library_ext ${REAL} LAST_EXT)
set(library zelk${library_ext})  # the name zelk-run looks for
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/Tools ${WORK}/Extensions)
file(COPY_FILE ${RUNNER} ${WORK}/Tools/${runner_name})

function(list_with expect_rc expect_out expect_err)
  execute_process(COMMAND ${EMULATOR} ${WORK}/Tools/${runner_name} --list
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc OR NOT out MATCHES "${expect_out}" OR NOT err MATCHES "${expect_err}")
    message(FATAL_ERROR "${ARGN}: exit status ${rc}\n--- standard output:\n${out}--- standard error:\n${err}")
  endif()
endfunction()

list_with(1 "^$" "^zelk-run: cannot load .*Tools.${library}" "with no library, the message names the one beside")
file(COPY_FILE ${REAL} ${WORK}/Extensions/${library})
list_with(0 "Run String" "^$" "with only ../Extensions/${library}, it loads that one")
file(COPY_FILE ${FAULTY} ${WORK}/Tools/${library})
list_with(0 "Both" "^$" "with a library beside it too, it loads that one")
file(REMOVE_RECURSE ${WORK})
