# Helpers that keep every layer a small, self-contained target.
#
# fm_layer(NAME DIR <dirs...> [DEPS <targets...>])
#   A static, position-independent library of every .cpp below each <dir>. Include paths
#   start at src/, so code includes "QuorvinMedia/core/lm_time.h".
# fm_test(NAME [DEPS <targets...>])
#   One GoogleTest executable from every .cpp in tests/<NAME>/, registered with ctest.
# fm_bench(NAME [DEPS <targets...>])
#   One benchmark executable from bench/<NAME>.cpp.

function(fm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror=deprecated-declarations)
  if(FENMOOR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 at -O3 (the Release build) takes an std::string built from pieces
    # ("." + name + ".part", a test's trace line) for a copy between overlapping bytes:
    # the char_traits copies it inlines into one another trip its -Wrestrict where nothing
    # overlaps, a fault of GCC 12's own that later releases mend. That warning stays a
    # warning there, in every file alike; every other warning is still an error.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
        AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-error=restrict)
    endif()
  endif()
endfunction()

function(fm_layer name)
  cmake_parse_arguments(L "" "" "DIR;DEPS" ${ARGN})
  set(srcs "")
  foreach(d ${L_DIR})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.h)
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// this layer has no sources yet\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_DEPS})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  fm_warnings(${name})
endfunction()

function(fm_test name)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} fm_testsupport GTest::gtest GTest::gmock)
  set_target_properties(test_${name} PROPERTIES AUTOMOC ON)
  fm_warnings(test_${name})
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;FENMOOR_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               LABELS ${name} TIMEOUT 300)
endfunction()

function(fm_bench name)
  cmake_parse_arguments(B "" "" "DEPS" ${ARGN})
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/bench/${name}.cpp)
    return()
  endif()
  add_executable(${name} ${PROJECT_SOURCE_DIR}/bench/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${B_DEPS})
  fm_warnings(${name})
endfunction()


# A shared library made of whole static layers: every object of each layer goes in once
# (one --whole-archive group), and the layers' own dependencies come along as usual; the
# archives named again later by those dependencies add nothing, as all is defined.
function(fm_whole_archive target)
  set(files "")
  foreach(l ${ARGN})
    list(APPEND files "$<TARGET_FILE:${l}>")
  endforeach()
  target_link_options(${target} PRIVATE "LINKER:--whole-archive" ${files} "LINKER:--no-whole-archive")
  target_link_libraries(${target} PRIVATE ${ARGN})
  add_dependencies(${target} ${ARGN})
endfunction()

# fm_widget_test(NAME [XSERVER] [DEPS <targets...>])
#   A GoogleTest executable of tests/<NAME>/ for widgets: its main makes a QApplication
#   with the look installed (tests/support/widgets/widget_test_main.cpp). Plain widget
#   tests run on the offscreen platform. XSERVER tests need a real X server (real drags
#   with xdotool): they carry the ctest label "xserver", which ./test.sh runs under
#   xvfb-run; without a DISPLAY they skip. The main sets the platform and SDL's driver,
#   so the tests need no environment of their own.
function(fm_widget_test name)
  cmake_parse_arguments(T "XSERVER" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs} ${PROJECT_SOURCE_DIR}/tests/support/widgets/widget_test_main.cpp)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(test_${name} PRIVATE ${T_DEPS} app_ui fm_testsupport Qt6::Widgets Qt6::Test
    GTest::gtest GTest::gmock)
  set_target_properties(test_${name} PROPERTIES AUTOMOC ON)
  fm_warnings(test_${name})
  if(T_XSERVER)
    target_compile_definitions(test_${name} PRIVATE FENMOOR_XSERVER_TESTS=1)
    gtest_discover_tests(test_${name}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS xserver RUN_SERIAL TRUE TIMEOUT 120)
  else()
    gtest_discover_tests(test_${name}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES TIMEOUT 300)
  endif()
endfunction()
