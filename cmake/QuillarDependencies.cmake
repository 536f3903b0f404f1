# Third-party libraries, all from Debian packages (scripts/install-deps installs them).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(Boost 1.74 REQUIRED)

pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

if(NOT QUILLAR_STATIC_RELEASE)
  find_package(CURL REQUIRED)
  find_package(OpenSSL REQUIRED)
  find_package(ZLIB REQUIRED)
  find_package(SQLite3 REQUIRED)
else()
  include(QuillarStaticRelease)
endif()

# cpp-httplib (Debian ships it compiled, as libcpp-httplib); the tools and tests use it with
# OpenSSL for HTTPS.
find_library(CPPHTTPLIB_LIBRARY NAMES cpp-httplib REQUIRED)
add_library(quillar_httplib INTERFACE)
target_compile_definitions(quillar_httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(quillar_httplib INTERFACE ${CPPHTTPLIB_LIBRARY} OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
