# 32-bit Windows, cross-built with MinGW-w64. The posix-thread variant of the
# compiler, whose C++ library has std::mutex and std::thread (the test
# programs need them; the library itself is built with the win32-thread
# variant, see CMakeLists.txt); libgcc and libstdc++ linked in, so the
# library needs no DLL beyond the system's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZELK_MINGW i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELK_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELK_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELK_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZELK_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
