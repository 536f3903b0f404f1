# Helpers that give every folder the same shape: one static library of the folder's
# sources, one test binary of its *_test.cpp files, programs in <build>/bin.
#
# File naming decides what is built where:
#   foo.cpp          platform-neutral, always built
#   foo_linux.cpp    the Linux implementation of a platform seam
#   foo_posix.cpp    POSIX-generic pieces shared by Linux (and other Unixes)
#   foo_win.cpp      a Windows implementation; never built here
#   foo_test.cpp     tests, built into the folder's test binary
#   foo_bench.cpp    benchmarks, built by scripts/bench
#   foo_main.cpp     the entry point of a program (quillar_program), not part of the library

# The sanitizer suppressions of the GUI and text libraries, linked into every program and test.
add_library(quillar_sanitizer_defaults OBJECT ${CMAKE_CURRENT_LIST_DIR}/sanitizer_defaults.cpp)

function(_quillar_folder_sources out)
  file(GLOB all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(result)
  foreach(f IN LISTS all)
    get_filename_component(n ${f} NAME_WE)
    if(n MATCHES "_(test|bench|win|mac|main)$")
      continue()
    endif()
    list(APPEND result ${f})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# quillar_library(<name> [DEPS targets...] [EXTRA_SOURCES files...])
function(quillar_library name)
  cmake_parse_arguments(A "" "" "DEPS;EXTRA_SOURCES" ${ARGN})
  _quillar_folder_sources(srcs)
  if(NOT srcs AND NOT A_EXTRA_SOURCES)
    # A folder without sources yet: an interface library keeps its dependents linking.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS} Threads::Threads)
    return()
  endif()
  add_library(${name} STATIC ${srcs} ${A_EXTRA_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} Threads::Threads)
endfunction()

# quillar_tests(<name> DEPS targets... [ALL_THREADED] [SERIAL] [LABEL label] [EXTRA_SOURCES files...])
#
# Test suites whose name ends in "Threads" (TEST(LogThreads, ...)) carry the label
# "threads" and also run in the ThreadSanitizer build; ALL_THREADED labels every test of
# the binary that way. The test binaries share one main (tests/support/test_main.cpp) that
# gives every test process a private HOME, the machine sandbox and the loopback deployment
# settings before any test runs. SERIAL makes the binary's tests take turns (tests that share
# the one display of scripts/with-xvfb); they may still run beside tests that bring their own.
function(quillar_tests name)
  cmake_parse_arguments(A "ALL_THREADED;SERIAL" "RESOURCES;LABEL" "DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT tests AND NOT A_EXTRA_SOURCES)
    return()
  endif()
  if(NOT A_RESOURCES)
    set(A_RESOURCES quillar_resources)
  endif()
  add_executable(${name} ${tests} ${A_EXTRA_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} ${A_RESOURCES} quillar_sanitizer_defaults quillar_testing_main
    quillar_testing GTest::gmock)
  set(common DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  set(plain_label)
  if(A_LABEL)
    set(plain_label LABELS ${A_LABEL})
  endif()
  if(A_SERIAL)
    list(APPEND plain_label RESOURCE_LOCK quillar_shared_display)
  endif()
  # The ThreadSanitizer build only builds the binaries that have tests labelled threads
  # (target quillar_threads_tests).
  set(has_threads ${A_ALL_THREADED})
  foreach(f IN LISTS tests A_EXTRA_SOURCES)
    file(STRINGS ${f} hits REGEX "Threads[,)]")
    if(hits)
      set(has_threads TRUE)
    endif()
  endforeach()
  if(has_threads)
    if(NOT TARGET quillar_threads_tests)
      add_custom_target(quillar_threads_tests)
    endif()
    add_dependencies(quillar_threads_tests ${name})
  endif()
  if(A_ALL_THREADED)
    gtest_discover_tests(${name} ${common} PROPERTIES LABELS threads TIMEOUT 600)
  else()
    gtest_discover_tests(${name} ${common} TEST_FILTER "-*Threads.*:*Threads/*"
      PROPERTIES ${plain_label} TIMEOUT 600)
    gtest_discover_tests(${name} ${common} TEST_FILTER "*Threads.*:*Threads/*"
      PROPERTIES LABELS threads TIMEOUT 600)
  endif()
endfunction()

# quillar_benchmarks(<name> DEPS targets... [RESOURCES resource-library])
#
# One Google Benchmark binary of the folder's *_bench.cpp files, in <build tree>/bench. Not part
# of the default build: scripts/bench builds the target quillar_benchmarks in the release tree
# and runs every binary.
function(quillar_benchmarks name)
  cmake_parse_arguments(A "" "RESOURCES" "DEPS" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  if(NOT benches OR NOT TARGET benchmark::benchmark)
    return()
  endif()
  if(NOT A_RESOURCES)
    set(A_RESOURCES quillar_resources)
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${benches})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} ${A_RESOURCES} quillar_sanitizer_defaults benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  if(NOT TARGET quillar_benchmarks)
    add_custom_target(quillar_benchmarks)
  endif()
  add_dependencies(quillar_benchmarks ${name})
endfunction()

# quillar_program(<name> SOURCES files... DEPS targets... [RESOURCES resource-library])
function(quillar_program name)
  cmake_parse_arguments(A "" "RESOURCES" "SOURCES;DEPS" ${ARGN})
  if(NOT A_RESOURCES)
    set(A_RESOURCES quillar_resources)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} ${A_RESOURCES} quillar_sanitizer_defaults)
endfunction()

# quillar_self_contained(<program>)
#
# Marks a program that ships (the setup of a release, the sample product's programs): in a tree
# with QUILLAR_STATIC_RELEASE it links libcurl, OpenSSL, SQLite, cJSON, minizip, zlib, libstdc++
# and libgcc statically (cmake/QuillarStaticRelease.cmake), keeps only the shared libraries it
# really calls (--as-needed) and binds the C library's symbols to versions no newer than
# GLIBC_2.34 (cmake/glibc_floor.cpp). Elsewhere it changes nothing.
set(QUILLAR_GLIBC_FLOOR_WRAPPED hypot _dl_find_object arc4random arc4random_buf arc4random_uniform
  CACHE INTERNAL "C library functions newer than GLIBC_2.34 that cmake/glibc_floor.cpp replaces")
if(QUILLAR_STATIC_RELEASE)
  add_library(quillar_glibc_floor OBJECT ${CMAKE_CURRENT_LIST_DIR}/glibc_floor.cpp)
endif()
function(quillar_self_contained name)
  if(NOT QUILLAR_STATIC_RELEASE)
    return()
  endif()
  set_target_properties(${name} PROPERTIES QUILLAR_SELF_CONTAINED ON)
  target_link_libraries(${name} PRIVATE quillar_glibc_floor)
  set(wraps)
  foreach(symbol IN LISTS QUILLAR_GLIBC_FLOOR_WRAPPED)
    list(APPEND wraps "LINKER:--wrap=${symbol}")
  endforeach()
  target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed LINKER:--gc-sections ${wraps})
endfunction()

# quillar_resource_library(<name> DIR <folder> [OVERRIDES TYPE:ID=path ...])
#
# Embeds every file <folder>/<TYPE>/<ID>[-words].<ext> into a static library as the
# resource (TYPE, ID); an override replaces the file of one (TYPE, ID) or adds one.
# The bytes are pulled in with .incbin, so large pictures cost no compile time.
function(quillar_resource_library name)
  cmake_parse_arguments(A "" "DIR" "OVERRIDES" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${A_DIR}/*)
  set(entries)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${A_DIR} ${f})
    if(rel MATCHES "^([A-Za-z0-9_]+)/([0-9]+)([-.][^/]*)?$")
      list(APPEND entries "${CMAKE_MATCH_1}:${CMAKE_MATCH_2}=${f}")
    endif()
  endforeach()
  foreach(o IN LISTS A_OVERRIDES)
    string(REGEX MATCH "^[^=]+" key "${o}")
    list(FILTER entries EXCLUDE REGEX "^${key}=")
    list(APPEND entries "${o}")
  endforeach()
  list(SORT entries)

  set(gen ${CMAKE_CURRENT_BINARY_DIR}/${name}_table.cpp)
  set(body "// Generated by quillar_resource_library: the embedded resources of the program.\n")
  string(APPEND body "#include \"platform/resources.h\"\n\n")
  set(table "")
  set(deps)
  set(i 0)
  foreach(e IN LISTS entries)
    string(REGEX MATCH "^([^:]+):([0-9]+)=(.*)$" _ "${e}")
    set(type ${CMAKE_MATCH_1})
    set(id ${CMAKE_MATCH_2})
    set(path ${CMAKE_MATCH_3})
    list(APPEND deps ${path})
    set(sym "quillar_res_${name}_${i}")
    string(APPEND body "__asm__(\".section .rodata\\n.balign 16\\n${sym}:\\n.incbin \\\"${path}\\\"\\n${sym}_end:\\n.byte 0\\n.previous\\n\");\n")
    string(APPEND body "extern \"C\" const unsigned char ${sym}[] __asm__(\"${sym}\");\n")
    string(APPEND body "extern \"C\" const unsigned char ${sym}_end[] __asm__(\"${sym}_end\");\n")
    string(APPEND table "    {\"${type}\", ${id}, ${sym}, ${sym}_end},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  string(APPEND body "\nnamespace platform {\nconst ResourceEntry kResourceTable[] = {\n${table}    {nullptr, 0, nullptr, nullptr},\n};\n}  // namespace platform\n")
  file(CONFIGURE OUTPUT ${gen} CONTENT "${body}")
  set_source_files_properties(${gen} PROPERTIES OBJECT_DEPENDS "${deps}")
  # An object library: its table is linked into the program directly, whatever the link order.
  add_library(${name} OBJECT ${gen})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()
