# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers (POSIX threads), against the
# libraries that scripts/windows_deps.sh installs; test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HUSHLOG_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HUSHLOG_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HUSHLOG_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${HUSHLOG_MINGW}-windres)

# Where the cross-built libraries live, and the Wine prefix the programs run in; both default to
# folders of build-win/ beside this file's checkout.
get_filename_component(HUSHLOG_CHECKOUT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(HUSHLOG_WINDOWS_PREFIX "${HUSHLOG_CHECKOUT}/build-win/deps/prefix"
  CACHE PATH "Prefix holding the cross-built libraries")
set(HUSHLOG_WINE_PREFIX "${HUSHLOG_CHECKOUT}/build-win/wine"
  CACHE PATH "Wine prefix the cross-built programs run in")
# try_compile projects read this file again and must see the same folders.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HUSHLOG_WINDOWS_PREFIX HUSHLOG_WINE_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${HUSHLOG_MINGW} ${HUSHLOG_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config must find the cross-built .pc files and never the machine's own.
set(ENV{PKG_CONFIG_LIBDIR} "${HUSHLOG_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Linked against the DLLs of libstdc++, libgcc and winpthreads, a program stops at once on a
# machine that lacks them; statically linked it runs from any folder.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${HUSHLOG_WINE_PREFIX} WINEDEBUG=-all
  WINEDLLOVERRIDES=mscoree,mshtml= wine)
