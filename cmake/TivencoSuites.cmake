# Run by CTest before the tests: lists a test program's GoogleTest tests and registers them, one CTest
# test per GoogleTest test (<program>:<suite>.<test>), so that CTest spreads a long suite over the
# cores and its time limit bounds one test, never a suite's sum. A program whose tests are all cheap
# (TIVENCO_WHOLE_SUITES) keeps one process per suite (<program>:<suite>): there the Qt and Firebird
# start-up of a process costs more than the tests themselves.
# Disabled tests are not registered. A test that skips itself (a child process's entry point, run
# only by its parent test) is reported skipped: the test main then exits with 77.
# Every test needs the run's folder and server (the fixture "motor" of tests/CMakeLists.txt), whose
# end stops the server the run started.
# Inputs: TIVENCO_EXE, TIVENCO_OUT, TIVENCO_WORKDIR, TIVENCO_PREFIX, TIVENCO_CMAKE, TIVENCO_RUN_DIR,
# TIVENCO_FB_PORT, TIVENCO_WHOLE_SUITES.
execute_process(
  COMMAND "${TIVENCO_CMAKE}" -E env QT_QPA_PLATFORM=offscreen "${TIVENCO_EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${TIVENCO_WORKDIR}"
  OUTPUT_VARIABLE _lista
  ERROR_VARIABLE _erros
  RESULT_VARIABLE _rc
  TIMEOUT 600)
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
set(_testes "")
string(CONCAT _propriedades
  "WORKING_DIRECTORY \"${TIVENCO_WORKDIR}\""
  " ENVIRONMENT \"QT_QPA_PLATFORM=offscreen;TIVENCO_TEST_RUN_DIR=${TIVENCO_RUN_DIR};TIVENCO_TEST_FB_PORT=${TIVENCO_FB_PORT}\""
  " FIXTURES_REQUIRED motor SKIP_RETURN_CODE 77")
macro(_registra _nome _filtro _custo)
  string(APPEND _conteudo
    "add_test([=[${TIVENCO_PREFIX}:${_nome}]=] \"${TIVENCO_EXE}\" [=[--gtest_filter=${_filtro}]=])\n"
    "set_tests_properties([=[${TIVENCO_PREFIX}:${_nome}]=] PROPERTIES ${_propriedades} COST ${_custo})\n")
endmacro()
macro(_fecha_suite)
  list(LENGTH _testes _quantos)
  if(NOT _suite STREQUAL "" AND _quantos GREATER 0)
    if(TIVENCO_WHOLE_SUITES)
      _registra("${_suite}" "${_suite}.*" ${_quantos})
    else()
      foreach(_teste IN LISTS _testes)
        _registra("${_suite}.${_teste}" "${_suite}.${_teste}" 1)
      endforeach()
    endif()
  endif()
endmacro()
foreach(_linha IN LISTS _linhas)
  string(REGEX REPLACE "  #.*$" "" _linha "${_linha}")
  if(_linha MATCHES "^([^ ].*)\\.$")
    _fecha_suite()
    set(_suite "${CMAKE_MATCH_1}")
    set(_testes "")
  elseif(_linha MATCHES "^  ([^ ]+)")
    set(_teste "${CMAKE_MATCH_1}")
    if(NOT _teste MATCHES "^DISABLED_" AND NOT _suite MATCHES "^DISABLED_")
      list(APPEND _testes "${_teste}")
    endif()
  endif()
endforeach()
_fecha_suite()
file(WRITE "${TIVENCO_OUT}" "${_conteudo}")
