# The archive an author installs, zelk-VERSION-win32.zip, made by CPack's ZIP
# generator and laid out as the host's installation folder is, so that it
# can be unzipped into it:
#   Extensions/zelk.mfx   the extension
#   Help/zelk.chm         the help file it names to the editor
#   Tools/zelk-run.exe    the runner, which finds ../Extensions/zelk.mfx
#   Examples/             the example sheets with their expected output
#   Lua/                  the editors' files: zelk.d.lua for the Lua language
#                         server, zelk.luacheckrc for luacheck
#   README.txt            for authors
# The help file is compiled when the archive is made, from the same pages the
# tests check. `scripts/package` makes the archive, tests it and copies it to
# dist/.

find_program(ZELK_PANDOC pandoc)
find_program(ZELK_CHMCMD chmcmd)
find_program(ZELK_UNZIP unzip)
find_program(ZELK_EXTRACT_CHM extract_chmLib)

set(ZELK_PACKAGE_NAME zelk-${PROJECT_VERSION}-win32)
set(ZELK_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package)
set(ZELK_PACKAGE_ZIP ${ZELK_PACKAGE_DIR}/${ZELK_PACKAGE_NAME}.zip)
file(WRITE ${ZELK_PACKAGE_DIR}/archive-path ${ZELK_PACKAGE_ZIP})  # for scripts/package

# The commands that README.txt gives for the examples: the same options as
# their tests in examples/, from the folder the archive is unzipped into.
get_property(ZELK_EXAMPLES GLOBAL PROPERTY ZELK_EXAMPLES)
set(ZELK_EXAMPLE_COMMANDS "")
foreach(name IN LISTS ZELK_EXAMPLES)
  get_property(options GLOBAL PROPERTY ZELK_EXAMPLE_OPTIONS_${name})
  set(ZELK_EXAMPLE_ARGS_${name} ${options} --expect Examples\\${name}.expected Examples\\${name}.events)
  list(JOIN ZELK_EXAMPLE_ARGS_${name} " " line)
  string(APPEND ZELK_EXAMPLE_COMMANDS "    Tools\\zelk-run.exe ${line}\r\n")  # configure_file turns only its own lines to CRLF
endforeach()
set(ZELK_README_TXT ${ZELK_PACKAGE_DIR}/README.txt)
configure_file(${PROJECT_SOURCE_DIR}/packaging/README.txt.in ${ZELK_README_TXT} @ONLY NEWLINE_STYLE CRLF)

# The help file. Not part of the build: the archive's install step makes it.
set(ZELK_HELP_DIR ${ZELK_PACKAGE_DIR}/help)
add_custom_command(OUTPUT ${ZELK_HELP_DIR}/zelk.chm
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR} -DOUT=${ZELK_HELP_DIR} -DHOME=${ZELK_README_TXT}
          "-DTITLE=Zelk ${PROJECT_VERSION}" -DPANDOC=${ZELK_PANDOC} -DCHMCMD=${ZELK_CHMCMD}
          -P ${PROJECT_SOURCE_DIR}/packaging/help/build_help.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/help/build_help.cmake ${PROJECT_SOURCE_DIR}/packaging/help/topics.lua
          ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/reference.md
          ${PROJECT_SOURCE_DIR}/docs/lua-api.md ${PROJECT_SOURCE_DIR}/docs/values.md
          ${PROJECT_SOURCE_DIR}/docs/behaviours.md ${ZELK_README_TXT}
  COMMENT "Compiling the help file, zelk.chm")
add_custom_target(zelk_help DEPENDS ${ZELK_HELP_DIR}/zelk.chm)

install(CODE "
  if(NOT EXISTS \"${ZELK_PANDOC}\" OR NOT EXISTS \"${ZELK_CHMCMD}\")
    message(FATAL_ERROR \"the help file needs pandoc and chmcmd: scripts/install-deps --package\")
  endif()
  execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\" --target zelk_help RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR \"the help file could not be built\")
  endif()")
install(FILES $<TARGET_FILE:zelk> DESTINATION Extensions)
install(FILES ${ZELK_HELP_DIR}/zelk.chm DESTINATION Help)
install(TARGETS zelk-run RUNTIME DESTINATION Tools)
foreach(name IN LISTS ZELK_EXAMPLES)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/${name}.events ${PROJECT_SOURCE_DIR}/examples/${name}.expected
          DESTINATION Examples)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/Lua/zelk.d.lua ${PROJECT_SOURCE_DIR}/packaging/Lua/zelk.luacheckrc
        DESTINATION Lua)
install(FILES ${ZELK_README_TXT} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zelk)
set(CPACK_PACKAGE_VENDOR "${ZELK_AUTHOR}")
set(CPACK_PACKAGE_FILE_NAME ${ZELK_PACKAGE_NAME})
set(CPACK_PACKAGE_DIRECTORY ${ZELK_PACKAGE_DIR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)  # the layout starts at the archive's root
set(CPACK_STRIP_FILES ON)  # the runner stripped, as the library is
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

add_subdirectory(tests/package)
