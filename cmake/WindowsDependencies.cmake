# The Windows build's libraries. zlib comes from Debian's mingw-w64 package
# (found by cmake/Dependencies.cmake); PCRE2, utf8proc, libzip (with zlib
# alone), GoogleTest and the nlohmann-json headers sit in the prefix that
# scripts/install-deps builds.
# There is no OpenSSL or libcurl here: HTTPS goes through WinHTTP, SHA-256 and
# random bytes through BCrypt.
set(QW_MINGW_HINT "run scripts/install-deps to build the Windows libraries into ${QW_MINGW_PREFIX}")

find_path(QW_PCRE2_INCLUDE_DIR pcre2.h)
find_library(QW_PCRE2_LIBRARY NAMES pcre2-8)
find_path(QW_UTF8PROC_INCLUDE_DIR utf8proc.h)
find_library(QW_UTF8PROC_LIBRARY NAMES utf8proc)
find_path(QW_LIBZIP_INCLUDE_DIR zip.h)
find_library(QW_LIBZIP_LIBRARY NAMES zip)
find_path(QW_JSON_INCLUDE_DIR nlohmann/json.hpp)
foreach(var QW_PCRE2_INCLUDE_DIR QW_PCRE2_LIBRARY QW_UTF8PROC_INCLUDE_DIR QW_UTF8PROC_LIBRARY
    QW_LIBZIP_INCLUDE_DIR QW_LIBZIP_LIBRARY QW_JSON_INCLUDE_DIR)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not found: ${QW_MINGW_HINT}")
  endif()
endforeach()

# The static libzip needs zlib and advapi32 after it on the link line.
add_library(qw_libzip STATIC IMPORTED)
set_target_properties(qw_libzip PROPERTIES
  IMPORTED_LOCATION ${QW_LIBZIP_LIBRARY}
  INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;advapi32")

target_include_directories(qw_deps SYSTEM INTERFACE
  ${QW_PCRE2_INCLUDE_DIR} ${QW_UTF8PROC_INCLUDE_DIR} ${QW_LIBZIP_INCLUDE_DIR} ${QW_JSON_INCLUDE_DIR})
target_link_libraries(qw_deps INTERFACE
  ${QW_PCRE2_LIBRARY} ${QW_UTF8PROC_LIBRARY} qw_libzip
  winhttp bcrypt user32 advapi32 shell32 ole32 kernel32)
# Static PCRE2, utf8proc and libzip: their headers would otherwise declare DLL imports.
# Windows 7 is the oldest system the game runs on.
target_compile_definitions(qw_deps INTERFACE
  PCRE2_STATIC UTF8PROC_STATIC ZIP_STATIC
  UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
