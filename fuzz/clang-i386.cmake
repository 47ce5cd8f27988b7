# 32-bit x86 Linux with clang-14, whose runtime carries libFuzzer for i386.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/linux-i386.cmake)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
