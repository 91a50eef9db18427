# Cross build for 32-bit Windows with Debian's mingw-w64 (posix threading
# variant, so std::thread and std::mutex work). Everything is linked
# statically: the game gets one quillwork.dll and no other DLL beside it.
# Programs built here run under Wine, which is set as the test emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QW_MINGW_TRIPLE i686-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${QW_MINGW_TRIPLE}-gcc-posix ${QW_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${QW_MINGW_TRIPLE}-g++-posix ${QW_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${QW_MINGW_TRIPLE}-windres)
find_program(CMAKE_AR NAMES ${QW_MINGW_TRIPLE}-gcc-ar-posix ${QW_MINGW_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES ${QW_MINGW_TRIPLE}-gcc-ranlib-posix ${QW_MINGW_TRIPLE}-ranlib)
find_program(QW_OBJDUMP NAMES ${QW_MINGW_TRIPLE}-objdump)

# The libraries built from Debian's sources (scripts/install-deps).
set(QW_MINGW_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../.deps/mingw-i686" CACHE PATH
  "Prefix of the libraries built with mingw-w64 for the Windows build")
get_filename_component(QW_MINGW_PREFIX "${QW_MINGW_PREFIX}" ABSOLUTE)

set(CMAKE_FIND_ROOT_PATH /usr/${QW_MINGW_TRIPLE} ${QW_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives only: Debian's mingw-w64 zlib also ships an import library.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_FIND_LIBRARY_PREFIXES lib)
set(ZLIB_USE_STATIC_LIBS ON)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

find_program(QW_WINE NAMES wine)
if(QW_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QW_WINE})
endif()

# Each test program runs as one test under Wine (see tests/CMakeLists.txt).
set(QW_WINE_TESTS ON CACHE BOOL "Run each test program once under Wine")
