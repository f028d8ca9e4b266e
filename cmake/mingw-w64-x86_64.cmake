# Cross-compiles the Windows x64 build on Debian with mingw-w64. The posix thread model is named
# explicitly: the win32 variant of GCC 12 has no std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The Windows builds of curl, libzip, RE2 and mbedtls that scripts/windows-deps makes from
# Debian's source packages, beside Debian's mingw sysroot.
set(KESTRO_WINDOWS_DEPS "" CACHE PATH "Prefix of the Windows-target libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRO_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(KESTRO_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH "${KESTRO_WINDOWS_DEPS}")
  # pkg-config must see the Windows libraries only, never the host's .pc files.
  set(ENV{PKG_CONFIG_LIBDIR} "${KESTRO_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A self-contained executable: no libstdc++, libgcc or winpthread DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)

find_program(KESTRO_WINE NAMES wine wine64)
if(KESTRO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${KESTRO_WINE}")
endif()
