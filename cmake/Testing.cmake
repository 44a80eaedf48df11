# Unit tests with GoogleTest, run natively or under Wine for the Windows builds.
include(GoogleTest)

if(WIN32)
  set(ZORX_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${ZORX_WINE_PREFIX})
  # A GoogleTest program under Wine passes on its own verdict, not on its exit code alone.
  set(ZORX_GTEST_VERDICT bash ${CMAKE_SOURCE_DIR}/cmake/gtest-verdict.sh)
endif()

# zorx_add_gtest(NAME SOURCES... [LIBS libs...] [WINE_ARGS args...] [EMULATED_ARGS args...])
# WINE_ARGS: extra arguments for the one run of a Windows build under Wine.
# EMULATED_ARGS: more of them for a 32-bit build, added at test time only where 32-bit x86 code
# runs emulated (cmake/unless-32bit-native.sh).
function(zorx_add_gtest name)
  cmake_parse_arguments(ARG "" "" "LIBS;WINE_ARGS;EMULATED_ARGS" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest_main zorx_warnings ${ARG_LIBS})
  if(CMAKE_CROSSCOMPILING)
    # One Wine start per test program; listing every test through Wine would cost a start each.
    if(ARG_EMULATED_ARGS AND CMAKE_SIZEOF_VOID_P EQUAL 4)
      add_test(NAME ${name}
               COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/unless-32bit-native.sh ${ARG_EMULATED_ARGS}
                       -- ${ZORX_GTEST_VERDICT} ${CMAKE_CROSSCOMPILING_EMULATOR}
                       $<TARGET_FILE:${name}> ${ARG_WINE_ARGS})
    else()
      add_test(NAME ${name} COMMAND ${ZORX_GTEST_VERDICT} ${CMAKE_CROSSCOMPILING_EMULATOR}
                                    $<TARGET_FILE:${name}> ${ARG_WINE_ARGS})
    endif()
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS unit)
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES PROPERTIES LABELS unit)
  endif()
endfunction()
