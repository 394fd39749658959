# Project-wide build rules: warnings, sanitizers and the helpers every folder uses.

add_library(tq_options INTERFACE)
target_compile_options(tq_options INTERFACE -Wall -Wextra)
target_include_directories(tq_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(tq_options INTERFACE
  TQ_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  TQ_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
if(TQ_SANITIZE)
  target_compile_options(tq_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(tq_options INTERFACE -fsanitize=address,undefined)
endif()

# Sources that do not exist: an error in CI; while several people edit the tree at once, a
# warning, so that one half-written folder does not stop everybody else's configure.
function(tq_existing_sources out)
  set(kept)
  foreach(src IN LISTS ARGN)
    if(IS_ABSOLUTE ${src})
      set(path ${src})
    else()
      set(path ${CMAKE_CURRENT_SOURCE_DIR}/${src})
    endif()
    if(EXISTS ${path})
      list(APPEND kept ${src})
    elseif(DEFINED ENV{CI})
      message(FATAL_ERROR "missing source file ${path}")
    else()
      message(WARNING "missing source file ${path} (left out of this build)")
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# tq_library(NAME SOURCES... [DEPS ...])  a static library of our own code.
function(tq_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  tq_existing_sources(A_SOURCES ${A_SOURCES})
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC tq_options ${A_DEPS})
endfunction()

# tq_test(NAME SOURCES... [DEPS ...] [LABELS ...])  one GoogleTest program, one CTest entry.
function(tq_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  tq_existing_sources(A_SOURCES ${A_SOURCES})
  if(NOT A_SOURCES)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE tq_options ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "TZ=UTC;TQ_TEST=1;SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1")
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()

# tq_bench(NAME SOURCES... [DEPS ...])  one Google Benchmark program (not run by ./test).
function(tq_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  tq_existing_sources(A_SOURCES ${A_SOURCES})
  if(NOT A_SOURCES)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE tq_options ${A_DEPS} benchmark::benchmark)
endfunction()
