# Unit tests with GoogleTest, run natively or under Wine for the Windows builds.
include(GoogleTest)

if(WIN32)
  set(ZORX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${ZORX_WINE_PREFIX})
endif()

# zorx_add_gtest(NAME SOURCES... [LIBS libs...] [WINE_ARGS args...])
# WINE_ARGS: extra arguments for the one run of a Windows build under Wine.
function(zorx_add_gtest name)
  cmake_parse_arguments(ARG "" "" "LIBS;WINE_ARGS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest_main zorx_warnings ${ARG_LIBS})
  if(CMAKE_CROSSCOMPILING)
    # One Wine start per test program; listing every test through Wine would cost a start each.
    add_test(NAME ${name} COMMAND ${name} ${ARG_WINE_ARGS})
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS unit)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES LABELS unit)
  endif()
endfunction()
