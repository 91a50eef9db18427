# The libraries every part of the core may use, gathered in one interface
# target so the two builds differ here and nowhere else.
add_library(qw_deps INTERFACE)

find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
target_link_libraries(qw_deps INTERFACE ZLIB::ZLIB Threads::Threads)

if(WIN32)
  include(cmake/WindowsDependencies.cmake OPTIONAL)
else()
  find_package(PkgConfig REQUIRED)
  find_package(OpenSSL REQUIRED)
  find_package(CURL REQUIRED)
  pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
  pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(qw_deps INTERFACE
    OpenSSL::SSL OpenSSL::Crypto CURL::libcurl PkgConfig::PCRE2 PkgConfig::UTF8PROC PkgConfig::LIBZIP
    nlohmann_json::nlohmann_json ${CMAKE_DL_LIBS})
endif()
target_compile_definitions(qw_deps INTERFACE PCRE2_CODE_UNIT_WIDTH=8)
