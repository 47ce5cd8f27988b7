# Windows programs of this build run under Wine: test discovery at build time
# and the tests under CTest. One Wine prefix inside the build tree, made once,
# and Wine's own debug output off.
find_program(ZELK_WINE wine REQUIRED)
find_program(ZELK_WINESERVER wineserver REQUIRED)
set(ZELK_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(ZELK_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
file(CONFIGURE OUTPUT ${ZELK_WINE_RUN}.in @ONLY CONTENT [[#!/bin/sh
# Runs a Windows program of this build under Wine, in the build tree's prefix.
WINEPREFIX='@ZELK_WINE_PREFIX@' WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
exec '@ZELK_WINE@' "$@"
]])
file(COPY_FILE ${ZELK_WINE_RUN}.in ${ZELK_WINE_RUN} ONLY_IF_DIFFERENT)
file(CHMOD ${ZELK_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELK_WINE_RUN})

add_custom_command(OUTPUT ${ZELK_WINE_PREFIX}/system.reg
  COMMAND ${ZELK_WINE_RUN} wineboot --init
  COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${ZELK_WINE_PREFIX} ${ZELK_WINESERVER} -w
  COMMENT "Making the Wine prefix for the tests")
add_custom_target(zelk_wine_prefix DEPENDS ${ZELK_WINE_PREFIX}/system.reg)
