# Run by CTest before the tests: lists a test program's GoogleTest suites and registers each as
# one CTest test. One process per suite, not per test: every process pays for the Qt and Firebird
# start-up, which costs more than most tests themselves. Disabled tests are not counted; a suite
# whose every test skips (the child-process entry points, run only by their parent test) is
# reported skipped: the test main then exits with 77.
# Every suite needs the run's engine folder and server (the fixture "motor" of tests/CMakeLists.txt),
# whose end stops the server the run started.
# Inputs: TIVENCO_EXE, TIVENCO_OUT, TIVENCO_WORKDIR, TIVENCO_PREFIX, TIVENCO_CMAKE, TIVENCO_RUN_DIR,
# TIVENCO_FB_PORT.
execute_process(
  COMMAND "${TIVENCO_CMAKE}" -E env QT_QPA_PLATFORM=offscreen "${TIVENCO_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${TIVENCO_WORKDIR}"
  OUTPUT_VARIABLE _lista
  ERROR_VARIABLE _erros
  RESULT_VARIABLE _rc
  TIMEOUT 120)
if(NOT _rc EQUAL 0)
  # Registered as a failing test so the listing's failure shows in the run.
  file(WRITE "${TIVENCO_OUT}"
       "add_test([=[${TIVENCO_PREFIX}:listing]=] \"${TIVENCO_CMAKE}\" -E false)\n"
       "set_tests_properties([=[${TIVENCO_PREFIX}:listing]=] PROPERTIES FAIL_REGULAR_EXPRESSION \".\")\n")
  message(WARNING "${TIVENCO_EXE} --gtest_list_tests failed (${_rc}): ${_erros}")
  return()
endif()
string(REPLACE ";" "\\;" _lista "${_lista}")
string(REPLACE "\n" ";" _linhas "${_lista}")
set(_conteudo "")
set(_suite "")
set(_quantos 0)
macro(_fecha_suite)
  if(NOT _suite STREQUAL "" AND _quantos GREATER 0)
    string(APPEND _conteudo
      "add_test([=[${TIVENCO_PREFIX}:${_suite}]=] \"${TIVENCO_EXE}\" [=[--gtest_filter=${_suite}.*]=])\n"
      "set_tests_properties([=[${TIVENCO_PREFIX}:${_suite}]=] PROPERTIES WORKING_DIRECTORY \"${TIVENCO_WORKDIR}\""
      " ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;TIVENCO_TEST_RUN_DIR=${TIVENCO_RUN_DIR};TIVENCO_TEST_FB_PORT=${TIVENCO_FB_PORT}\""
      " FIXTURES_REQUIRED motor COST ${_quantos}"
      " SKIP_RETURN_CODE 77)\n")
  endif()
endmacro()
foreach(_linha IN LISTS _linhas)
  string(REGEX REPLACE "  #.*$" "" _linha "${_linha}")
  if(_linha MATCHES "^([^ ].*)\\.$")
    _fecha_suite()
    set(_suite "${CMAKE_MATCH_1}")
    set(_quantos 0)
  elseif(_linha MATCHES "^  ([^ ]+)")
    if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_" AND NOT _suite MATCHES "^DISABLED_")
      math(EXPR _quantos "${_quantos} + 1")
    endif()
  endif()
endforeach()
_fecha_suite()
file(WRITE "${TIVENCO_OUT}" "${_conteudo}")
