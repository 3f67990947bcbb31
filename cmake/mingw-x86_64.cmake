# Cross build for 64-bit Windows: the same sources, run only under a 64-bit
# Wine on hosts that execute no 32-bit code. Never shipped.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
