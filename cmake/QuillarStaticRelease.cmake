# The libraries of a self-contained release (QUILLAR_STATIC_RELEASE, docs/release.md "Where the
# setup runs").
#
# The programs that ship (quillar_self_contained(): the setup of a release, the sample product's
# full installer, application and uninstaller) link libcurl, OpenSSL, SQLite, cJSON, minizip and
# zlib statically, and libstdc++ and libgcc too; they need from the system only the C library
# (nothing newer than GLIBC_2.34) and the GTK 3 stack. Every other program of the tree (the
# tools, the tests, the benchmarks) links the same libraries dynamically, as the test trees do:
# the tools also link Debian's cpp-httplib, which brings the shared OpenSSL.
#
# So each library below is one imported target with the usual name (CURL::libcurl,
# OpenSSL::SSL, ...) whose link items depend on the program being linked: its static archives
# when the program has the property QUILLAR_SELF_CONTAINED, the shared library otherwise.

# libcurl with HTTP, HTTPS and proxies only, and cJSON: built once per machine from Debian's
# source packages (scripts/static-deps).
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/static-deps
  OUTPUT_VARIABLE quillar_static_deps OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE quillar_static_deps_result)
if(NOT quillar_static_deps_result EQUAL 0 OR NOT EXISTS "${quillar_static_deps}/lib/libcurl.a")
  message(FATAL_ERROR "scripts/static-deps could not build the static libcurl, cJSON and SQLite of a "
    "self-contained release; configure with -DQUILLAR_STATIC_RELEASE=OFF for a dynamic tree")
endif()
set(QUILLAR_STATIC_DEPS_DIR ${quillar_static_deps} CACHE INTERNAL "")

# Both forms of a library: the shared one (for the test and tool programs) and the static one.
function(_quillar_find_both var name)
  find_library(${var}_SHARED NAMES ${name} REQUIRED)
  find_library(${var}_STATIC NAMES lib${name}.a REQUIRED)
endfunction()
_quillar_find_both(QUILLAR_SSL ssl)
_quillar_find_both(QUILLAR_CRYPTO crypto)
_quillar_find_both(QUILLAR_Z z)
find_library(QUILLAR_SQLITE_SHARED NAMES sqlite3 REQUIRED)
# SQLite's static form is the store's own build of Debian's source (scripts/static-deps): the
# one Debian ships carries over a megabyte of features the setup never uses.
set(QUILLAR_SQLITE_STATIC ${quillar_static_deps}/lib/libsqlite3.a)
_quillar_find_both(QUILLAR_MINIZIP minizip)
find_library(QUILLAR_CURL_SHARED NAMES curl REQUIRED)
find_path(QUILLAR_CURL_INCLUDE curl/curl.h REQUIRED)
find_path(QUILLAR_OPENSSL_INCLUDE openssl/ssl.h REQUIRED)
find_path(QUILLAR_SQLITE_INCLUDE sqlite3.h REQUIRED)
find_path(QUILLAR_Z_INCLUDE zlib.h REQUIRED)

set(_quillar_self $<BOOL:$<TARGET_PROPERTY:QUILLAR_SELF_CONTAINED>>)
# quillar_dual_library(<target> INCLUDES dirs... SHARED items... STATIC items...)
function(_quillar_dual_library target)
  cmake_parse_arguments(A "" "" "INCLUDES;SHARED;STATIC" ${ARGN})
  if(NOT TARGET ${target})
    add_library(${target} INTERFACE IMPORTED)
  endif()
  set(links)
  foreach(item IN LISTS A_SHARED)
    list(APPEND links "$<$<NOT:${_quillar_self}>:${item}>")
  endforeach()
  foreach(item IN LISTS A_STATIC)
    list(APPEND links "$<${_quillar_self}:${item}>")
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${links}")
  if(A_INCLUDES)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${A_INCLUDES}")
  endif()
endfunction()

_quillar_dual_library(ZLIB::ZLIB INCLUDES ${QUILLAR_Z_INCLUDE}
  SHARED ${QUILLAR_Z_SHARED} STATIC ${QUILLAR_Z_STATIC})
_quillar_dual_library(OpenSSL::Crypto INCLUDES ${QUILLAR_OPENSSL_INCLUDE}
  SHARED ${QUILLAR_CRYPTO_SHARED} STATIC ${QUILLAR_CRYPTO_STATIC} ${CMAKE_DL_LIBS} Threads::Threads)
_quillar_dual_library(OpenSSL::SSL INCLUDES ${QUILLAR_OPENSSL_INCLUDE}
  SHARED ${QUILLAR_SSL_SHARED} OpenSSL::Crypto STATIC ${QUILLAR_SSL_STATIC} OpenSSL::Crypto)
_quillar_dual_library(SQLite::SQLite3 INCLUDES ${QUILLAR_SQLITE_INCLUDE}
  SHARED ${QUILLAR_SQLITE_SHARED} STATIC ${QUILLAR_SQLITE_STATIC} m ${CMAKE_DL_LIBS} Threads::Threads)
# The archives libcurl.a needs are named after it by path: the link line then has them after it
# even when another library placed OpenSSL's archives earlier.
_quillar_dual_library(CURL::libcurl INCLUDES ${QUILLAR_CURL_INCLUDE}
  SHARED ${QUILLAR_CURL_SHARED}
  STATIC ${QUILLAR_STATIC_DEPS_DIR}/lib/libcurl.a ${QUILLAR_SSL_STATIC} ${QUILLAR_CRYPTO_STATIC}
    ${QUILLAR_Z_STATIC} ${CMAKE_DL_LIBS} Threads::Threads)
_quillar_dual_library(PkgConfig::CJSON
  SHARED ${CJSON_LINK_LIBRARIES} STATIC ${QUILLAR_STATIC_DEPS_DIR}/lib/libcjson.a m)
_quillar_dual_library(PkgConfig::MINIZIP
  SHARED ${MINIZIP_LINK_LIBRARIES} STATIC ${QUILLAR_MINIZIP_STATIC} ZLIB::ZLIB)
# GTK's own link line names zlib; the self-contained programs take it from the static archive.
foreach(toolkit PkgConfig::GTK3 PkgConfig::PANGOCAIRO PkgConfig::FONTCONFIG)
  get_target_property(items ${toolkit} INTERFACE_LINK_LIBRARIES)
  list(TRANSFORM items REPLACE "^${QUILLAR_Z_SHARED}$" ZLIB::ZLIB)
  set_target_properties(${toolkit} PROPERTIES INTERFACE_LINK_LIBRARIES "${items}")
endforeach()
