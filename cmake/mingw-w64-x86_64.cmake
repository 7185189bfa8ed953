# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads: std::thread and Qt need them).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LEDORA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LEDORA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LEDORA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${LEDORA_MINGW}-windres)
set(CMAKE_AR ${LEDORA_MINGW}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${LEDORA_MINGW}-ranlib CACHE FILEPATH "")

# LEDORA_WINDOWS_PREFIX holds the cross-built Qt, SQLite, zlib, libxlsxwriter and GoogleTest.
set(CMAKE_FIND_ROOT_PATH /usr/${LEDORA_MINGW} $ENV{LEDORA_WINDOWS_PREFIX} ${LEDORA_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The MinGW runtime stays dynamic (libstdc++-6, libgcc_s_seh-1, libwinpthread-1): Qt's DLLs and the
# program then share one C++ runtime, and the package ships those three DLLs beside the program.
