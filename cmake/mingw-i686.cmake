# 32-bit Windows: cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(QUELMARIN_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
# Doubles in SSE2 registers, as on x86-64: the x87 unit's extended precision
# would change most rows of the table.
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
