# Cross-compiles for 32-bit Windows (qibor.spi) with Debian's MinGW-w64 and
# runs Windows programs under 32-bit Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Debian's 32-bit loader (wine32) where it is installed.
find_program(QIBOR_WINE32 NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT QIBOR_WINE32)
  find_program(QIBOR_WINE32 NAMES wine)
endif()
if(QIBOR_WINE32)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QIBOR_WINE32})
endif()
