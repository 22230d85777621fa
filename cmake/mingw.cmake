# Cross-compiling for Windows with Debian's mingw-w64 compilers, for the
# processor QUELMARIN_MINGW_ARCH (x86_64 or i686) that the toolchain file
# including this one sets.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${QUELMARIN_MINGW_ARCH})
# The compilers of the POSIX thread model: Debian's default, the win32
# model, has no std::thread, std::mutex nor std::condition_variable in GCC
# 12, which the sweep reads its runs back with; this one has them, over
# winpthreads, linked in as the rest is.
set(CMAKE_CXX_COMPILER ${QUELMARIN_MINGW_ARCH}-w64-mingw32-g++-posix)
# GoogleTest's project, built for the tests, enables C as well.
set(CMAKE_C_COMPILER ${QUELMARIN_MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_RC_COMPILER ${QUELMARIN_MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QUELMARIN_MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# One .exe each, with no DLL of the compiler's beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
