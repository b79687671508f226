# Each folder's sources are picked up by pattern, so adding a file needs no list edit.
function(tivenco_sources target dir)
  file(GLOB _src CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  list(FILTER _src EXCLUDE REGEX "/main\\.cpp$")
  if(_src)
    target_sources(${target} PRIVATE ${_src})
  endif()
endfunction()

# One GoogleTest program per test folder, named after the folder (tests/fiscal/xml -> test_fiscal_xml).
function(tivenco_test_dir dir)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  if(NOT _src)
    return()
  endif()
  string(REPLACE "/" "_" _name "test_${dir}")
  add_executable(${_name} ${_src} $<TARGET_OBJECTS:tivenco_test_main>)
  target_link_libraries(${_name} PRIVATE tivenco_test_support tivenco_core GTest::gtest GTest::gmock)
  gtest_discover_tests(${_name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# Benchmarks are built with the tests but not registered with CTest.
function(tivenco_bench name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tivenco_core benchmark::benchmark)
endfunction()
