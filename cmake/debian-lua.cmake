# Lua 5.1 and LuaBitOp built from Debian's source packages into this build tree:
# for the Windows target, which has no packaged Lua, and for builds that want
# Lua's own API checks (ZELK_LUA_APICHECK). The sources are fetched with
# apt-get source (Debian's patches applied) at the first configure only.
#
# Defines the static libraries zelk_lua (Lua as C++, so that a Lua error unwinds
# our frames as an exception) and zelk_lua_bitop (LuaBitOp as C, as Debian
# builds it), and sets LUA_INCLUDE_DIR, LUA_LIB and LUA_BITOP_LIB for them.

enable_language(C)

set(ZELK_DEBIAN_SRC ${CMAKE_BINARY_DIR}/debian-src)
file(MAKE_DIRECTORY ${ZELK_DEBIAN_SRC})

function(zelk_apt_source package)
  message(STATUS "Fetching Debian's source package ${package}")
  execute_process(COMMAND apt-get source -q ${package}
    WORKING_DIRECTORY ${ZELK_DEBIAN_SRC}
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "apt-get source ${package} failed (scripts/install-deps adds the deb-src "
      "entries it needs):\n${errors}")
  endif()
endfunction()

# Lua 5.1, unpacked with Debian's patches (among them the one that gives the
# API C linkage when compiled as C++).
file(GLOB lua_tree LIST_DIRECTORIES true ${ZELK_DEBIAN_SRC}/lua5.1-5.1.*)
if(NOT lua_tree)
  zelk_apt_source(lua5.1)
  file(GLOB lua_tree LIST_DIRECTORIES true ${ZELK_DEBIAN_SRC}/lua5.1-5.1.*)
endif()
if(NOT EXISTS ${lua_tree}/src/lapi.c)
  message(FATAL_ERROR "no Lua sources in ${ZELK_DEBIAN_SRC}")
endif()

# LuaBitOp 1.0.2 as Debian's redis source package carries it (deps/lua), with
# that package's patches applied; only the one file is kept.
set(bitop_source ${ZELK_DEBIAN_SRC}/lua_bit.c)
if(NOT EXISTS ${bitop_source})
  zelk_apt_source(redis)
  file(GLOB redis_bitop ${ZELK_DEBIAN_SRC}/redis-*/deps/lua/src/lua_bit.c)
  if(NOT redis_bitop)
    message(FATAL_ERROR "Debian's redis source package holds no deps/lua/src/lua_bit.c")
  endif()
  file(STRINGS ${redis_bitop} bitop_version REGEX "LUA_BITOP_VERSION[ \t]+\"1\\.0\\.2\"")
  if(NOT bitop_version)
    message(FATAL_ERROR "${redis_bitop} is not LuaBitOp 1.0.2")
  endif()
  file(COPY_FILE ${redis_bitop} ${bitop_source})
  file(GLOB redis_unpacked LIST_DIRECTORIES true ${ZELK_DEBIAN_SRC}/redis*)
  file(REMOVE_RECURSE ${redis_unpacked})
endif()

# What Debian's build generates or installs beside the sources.
set(lua_generated ${ZELK_DEBIAN_SRC}/include)
file(WRITE ${lua_generated}/lua5.1-deb-multiarch.h.new
  "#ifndef _LUA_DEB_MULTIARCH_\n#define _LUA_DEB_MULTIARCH_\n"
  "#define DEB_HOST_MULTIARCH \"${CMAKE_LIBRARY_ARCHITECTURE}\"\n#endif\n")
file(WRITE ${lua_generated}/lua-bitop.h.new "extern int luaopen_bit(lua_State*);\n")
foreach(header lua5.1-deb-multiarch.h lua-bitop.h)
  file(COPY_FILE ${lua_generated}/${header}.new ${lua_generated}/${header} ONLY_IF_DIFFERENT)
  file(REMOVE ${lua_generated}/${header}.new)
endforeach()

set(lua_core lapi lcode ldebug ldo ldump lfunc lgc llex lmem lobject lopcodes lparser
  lstate lstring ltable ltm lundump lvm lzio)
set(lua_libs lauxlib lbaselib ldblib liolib lmathlib loslib ltablib lstrlib loadlib linit)
set(lua_sources)
foreach(name IN LISTS lua_core lua_libs)
  list(APPEND lua_sources ${lua_tree}/src/${name}.c)
endforeach()
set_source_files_properties(${lua_sources} PROPERTIES LANGUAGE CXX)

set(LUA_INCLUDE_DIR ${lua_tree}/src ${lua_tree}/etc ${lua_generated})

# Not our code: its own warnings are not ours to keep clean.
add_library(zelk_lua STATIC ${lua_sources})
target_include_directories(zelk_lua SYSTEM PUBLIC ${LUA_INCLUDE_DIR})
target_compile_options(zelk_lua PRIVATE -w)
# The compiler's own dialect, as Debian builds it: a strict one would make
# Lua an ANSI build (its fast number conversions and the Win32 loader off).
set_target_properties(zelk_lua PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_STANDARD 17 CXX_EXTENSIONS ON)
if(NOT WIN32)
  target_compile_definitions(zelk_lua PRIVATE LUA_USE_LINUX)
  target_link_libraries(zelk_lua PUBLIC m ${CMAKE_DL_LIBS})
endif()
if(ZELK_SANITIZE)
  # Lua 5.1 relies on wrapping integer arithmetic in places (its table
  # lookups, for one): its own undefined behaviour is not ours to report.
  # AddressSanitizer stays on for it.
  target_compile_options(zelk_lua PRIVATE -fno-sanitize=undefined)
endif()
if(ZELK_LUA_APICHECK)
  # Lua's checks are asserts: an API misuse aborts, whatever the build type.
  target_compile_definitions(zelk_lua PRIVATE LUA_USE_APICHECK)
  target_compile_options(zelk_lua PRIVATE -UNDEBUG)
endif()

# Compiled as C, with unwind tables, so that a Lua error raised inside one of
# its functions unwinds through it.
add_library(zelk_lua_bitop STATIC ${bitop_source})
target_include_directories(zelk_lua_bitop PRIVATE ${lua_tree}/src)
target_compile_options(zelk_lua_bitop PRIVATE -w -fexceptions)
if(ZELK_SANITIZE)
  target_compile_options(zelk_lua_bitop PRIVATE -fno-sanitize=undefined)
endif()
set_target_properties(zelk_lua_bitop PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(LUA_LIB zelk_lua)
set(LUA_BITOP_LIB zelk_lua_bitop)
