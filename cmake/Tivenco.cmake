# The sources of one or more folders, picked up by pattern, so adding a file needs no list edit.
function(tivenco_glob out)
  set(_all)
  foreach(dir ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND _all ${_src})
  endforeach()
  list(FILTER _all EXCLUDE REGEX "/main\\.cpp$")
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# An include root: a folder of links to the source folders a piece may include, and nothing else.
# Sets TIVENCO_ROOT_<name>.
function(tivenco_include_root name)
  set(_root ${CMAKE_BINARY_DIR}/include_roots/${name})
  foreach(_dir ${ARGN})
    get_filename_component(_parent ${_root}/${_dir} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    if(NOT IS_SYMLINK ${_root}/${_dir})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${_dir} ${_root}/${_dir} SYMBOLIC)
    endif()
  endforeach()
  set(TIVENCO_ROOT_${name} ${_root} PARENT_SCOPE)
endfunction()

# The Qt and standard headers the sources include most, compiled once: platform's precompiled
# header serves every library (tivenco_library), fuzz target and benchmark, tivenco_test_base's
# (the same with GoogleTest, at the test code's flags) every test program where the tests have one.
set(TIVENCO_PCH_HEADERS
    <QString> <QStringList> <QByteArray> <QList> <QHash> <QVariant> <QFile> <QFileInfo> <QDir>
    <QDateTime> <QRegularExpression> <QTimer> <QCoreApplication> <QApplication> <QWidget> <QLabel>
    <QLineEdit> <QPushButton> <QComboBox> <QVBoxLayout> <QHBoxLayout> <QKeyEvent>
    <memory> <functional> <vector> <optional> <algorithm> <cmath> <cstring>)

# What every library of the product gets: a unity build, platform's precompiled header and, in
# the fuzzing build, the fuzzer's coverage instrumentation.
function(tivenco_library target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
  if(NOT target STREQUAL "platform")
    target_precompile_headers(${target} REUSE_FROM platform)
  endif()
  if(TIVENCO_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# A document engine: a static library of the folder's sources but its u<Name> units, seeing only
# its own folder, platform/ and the libraries it links.
function(tivenco_engine name)
  cmake_parse_arguments(E "" "" "DIRS;LINKS" ${ARGN})
  tivenco_glob(_src ${E_DIRS})
  list(FILTER _src EXCLUDE REGEX "/u[A-Z][^/]*$")
  add_library(${name} STATIC ${_src})
  tivenco_include_root(${name} ${E_DIRS})
  target_include_directories(${name} PUBLIC ${TIVENCO_ROOT_${name}})
  target_link_libraries(${name} PUBLIC platform ${E_LINKS})
  tivenco_library(${name})
  set_property(GLOBAL APPEND PROPERTY TIVENCO_ENGINE_SOURCES ${_src})
  tivenco_piece(${name} ${name} ${E_LINKS})
endfunction()

# A piece of the product whose compiled objects the call-direction test reads: its target and
# the pieces it may take symbols from (platform always; what lies below follows by transitivity).
function(tivenco_piece name target)
  set(_below)
  foreach(_p ${ARGN})
    if(_p MATCHES "^[a-z_]+$" AND NOT _p STREQUAL "platform")
      list(APPEND _below ${_p})
    endif()
  endforeach()
  list(JOIN _below " " _below)
  set_property(GLOBAL APPEND PROPERTY TIVENCO_PIECES "${name}|${_below}|$<JOIN:$<TARGET_OBJECTS:${target}>,:>")
endfunction()

# One layer of the subsystems' library: the folders' sources that no engine holds, compiled
# through a root that shows the layer and the folders it SEES (those below it).
function(tivenco_layer name)
  cmake_parse_arguments(L "" "" "DIRS;SEES;LINKS" ${ARGN})
  set(_src)
  foreach(dir ${L_DIRS})
    file(GLOB_RECURSE _d CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND _src ${_d})
  endforeach()
  get_property(_engine GLOBAL PROPERTY TIVENCO_ENGINE_SOURCES)
  if(_engine)
    list(REMOVE_ITEM _src ${_engine})
  endif()
  add_library(modules_${name} OBJECT ${_src})
  tivenco_include_root(modules_${name} ${L_SEES} ${L_DIRS})
  target_include_directories(modules_${name} PRIVATE ${TIVENCO_ROOT_modules_${name}})
  target_link_libraries(modules_${name} PUBLIC platform ${L_LINKS})
  tivenco_library(modules_${name})
  target_sources(tivenco_modules PRIVATE $<TARGET_OBJECTS:modules_${name}>)
  set(_sees)
  foreach(_s ${L_SEES})
    list(APPEND _sees modules_${_s})
  endforeach()
  tivenco_piece(modules_${name} modules_${name} ${_sees} ${L_LINKS})
  set(TIVENCO_ROOT_modules_${name} ${TIVENCO_ROOT_modules_${name}} PARENT_SCOPE)
endfunction()

set(TIVENCO_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TivencoSuites.cmake)

# One GoogleTest program per test folder, named after the folder (tests/fiscal/xml -> test_fiscal_xml),
# linking the smallest library that holds what it tests (LINKS). The files named in MODULES test the
# folder's data-module code and build into a second program, test_<folder>_modulos, that links
# the whole program.
function(tivenco_test_dir dir)
  cmake_parse_arguments(T "WHOLE_SUITES" "" "LINKS;MODULES" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  if(NOT _src)
    return()
  endif()
  if(NOT T_LINKS)
    set(T_LINKS tivenco_test_support)
  endif()
  string(REPLACE "/" "_" _name "test_${dir}")
  set(_modulos)
  foreach(_f ${T_MODULES})
    list(APPEND _modulos ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${_f})
  endforeach()
  if(_modulos)
    list(REMOVE_ITEM _src ${_modulos})
    # The folder's helpers (files that are not tests) serve both programs.
    set(_ajudas ${_src})
    list(FILTER _ajudas EXCLUDE REGEX "/test_[^/]*\\.cpp$")
    tivenco_test_program(${_name}_modulos ${_modulos} ${_ajudas} LINKS tivenco_test_support)
  endif()
  tivenco_test_program(${_name} ${_src} LINKS ${T_LINKS})
  # WHOLE_SUITES: the folder's tests are cheap (milliseconds, a suite well under a minute even on a
  # loaded machine), one process per suite; elsewhere tests start programs, simulators, servers and
  # databases, seconds each, and get one process per test.
  if(T_WHOLE_SUITES)
    set_target_properties(${_name} PROPERTIES TIVENCO_WHOLE_SUITES ON)
  endif()
endfunction()

# The test programs share tivenco_test_base's precompiled header, where the tests have one.
function(tivenco_test_pch target)
  if(TIVENCO_TEST_PCH)
    if(NOT target STREQUAL "tivenco_test_base")
      target_precompile_headers(${target} REUSE_FROM tivenco_test_base)
    endif()
    # The moc pass's file is empty in nearly every test program: loading the header would be
    # all its cost.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

function(tivenco_test_program name)
  cmake_parse_arguments(P "" "" "LINKS" ${ARGN})
  add_executable(${name} ${P_UNPARSED_ARGUMENTS} $<TARGET_OBJECTS:tivenco_test_main>)
  target_link_libraries(${name} PRIVATE ${P_LINKS} tivenco_test_base GTest::gtest GTest::gmock)
  # Test files are thin code over the same heavy headers: batched, each batch parses them once.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  # GCC takes a file included into a batch for a header, and warns at every test whose fixture
  # sits in the file's anonymous namespace.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  tivenco_test_pch(${name})
  tivenco_register_suites(${name})
endfunction()

# CTest runs one process per GoogleTest test, or per suite in a program of cheap tests (the target
# property TIVENCO_WHOLE_SUITES; see TivencoSuites.cmake); the tests are listed when CTest starts,
# again only after the program, the listing script or the program's settings changed.
function(tivenco_register_suites name)
  set(_lista "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(_inclui "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites_include.cmake")
  file(GENERATE OUTPUT "${_inclui}" CONTENT
"if(EXISTS \"$<TARGET_FILE:${name}>\")
  if(NOT EXISTS \"${_lista}\" OR \"$<TARGET_FILE:${name}>\" IS_NEWER_THAN \"${_lista}\"
     OR \"${TIVENCO_SUITES_SCRIPT}\" IS_NEWER_THAN \"${_lista}\" OR \"${_inclui}\" IS_NEWER_THAN \"${_lista}\")
    set(TIVENCO_EXE \"$<TARGET_FILE:${name}>\")
    set(TIVENCO_OUT \"${_lista}\")
    set(TIVENCO_WORKDIR \"${CMAKE_CURRENT_BINARY_DIR}\")
    set(TIVENCO_PREFIX \"${name}\")
    set(TIVENCO_CMAKE \"${CMAKE_COMMAND}\")
    set(TIVENCO_RUN_DIR \"${TIVENCO_TEST_RUN_DIR}\")
    set(TIVENCO_FB_PORT \"${TIVENCO_TEST_FB_PORT}\")
    set(TIVENCO_WHOLE_SUITES \"$<BOOL:$<TARGET_PROPERTY:${name},TIVENCO_WHOLE_SUITES>>\")
    include(\"${TIVENCO_SUITES_SCRIPT}\")
  endif()
  include(\"${_lista}\")
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_inclui}")
endfunction()

# Benchmarks are built with the tests but not registered with CTest.
function(tivenco_bench name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tivenco_app benchmark::benchmark)
  # At the product's flags, which platform's precompiled header needs too: the test code's flags
  # that come with the test support would measure unoptimised code.
  set_target_properties(${name} PROPERTIES TIVENCO_PRODUCT_FLAGS ON)
  target_precompile_headers(${name} REUSE_FROM platform)
  # Line tables are all a profile of a benchmark needs; the optimisation is what it measures.
  target_compile_options(${name} PRIVATE -g1)
endfunction()
