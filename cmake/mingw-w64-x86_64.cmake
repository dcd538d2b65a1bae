# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 and runs Windows
# programs under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# The 64-bit loader itself: with Debian's wine32 installed, `wine` goes
# through the 32-bit loader, which some machines cannot run.
find_program(QIBOR_WINE64 NAMES wine64 PATHS /usr/lib/wine)
if(NOT QIBOR_WINE64)
  find_program(QIBOR_WINE64 NAMES wine)
endif()
if(QIBOR_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QIBOR_WINE64})
endif()
