include(GoogleTest)

# One static library per folder; its sources are the folder's .cpp/.h files.
function(veltrane_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE veltrane_warnings)
endfunction()

# One GoogleTest executable per tested module folder: every test_*.cpp in it.
# GUI: the test's main makes a QApplication (widget tests, offscreen).
# OWNMAIN: the test brings its own main().
# THREADS: the test also runs in the thread-sanitizer build.
# Each case is a CTest test of its own, "<executable>.<Suite>.<Case>", so a skipped
# case shows as skipped. Labels: "gui" (GUI) or "unit"; "threads" (THREADS); and for
# the cases matching the googletest patterns given, "corpus" (CORPUS: reads the real
# samples in tests/data) and "outside-tool" (OUTSIDE_TOOL: starts lnkinfo or exiftool).
function(veltrane_test name)
  cmake_parse_arguments(T "GUI;OWNMAIN;THREADS" "" "DEPS;CORPUS;OUTSIDE_TOOL" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  if(T_OWNMAIN)
    set(main "")
  elseif(T_GUI)
    set(main veltrane_testing_gui_main)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_DEPS} veltrane_testing ${main} GTest::gtest veltrane_warnings)

  if(T_GUI)
    set(labels gui)
  else()
    set(labels unit)
  endif()
  if(T_THREADS)
    list(APPEND labels threads)
  endif()

  # Listed when CTest starts (PRE_TEST: in CTest's own environment, so sanitizer
  # options apply to the listing too, and a tree whose tests are not all built still
  # lists the others).
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    TEST_LIST ${name}_TESTS
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
  # Environment and labels come from a CTest script of our own over the listed names
  # (gtest_discover_tests' PROPERTIES would split their lists). A case gets the extra
  # label of every pattern it matches; a pattern that matches no case is misspelt and
  # stops CTest.
  set(environment QT_QPA_PLATFORM=offscreen VELTRANE_TESTDATA=${PROJECT_SOURCE_DIR}/tests/data
                  VELTRANE_BIN=${CMAKE_BINARY_DIR}/bin)
  set(seen "")
  set(checks "")
  set(index 0)
  foreach(group CORPUS OUTSIDE_TOOL)
    string(TOLOWER ${group} extra)
    string(REPLACE "_" "-" extra ${extra})
    foreach(pattern IN LISTS T_${group})
      math(EXPR index "${index} + 1")
      string(REPLACE "." "\\." regex "${name}.${pattern}")
      string(REPLACE "*" ".*" regex "${regex}")
      string(REPLACE "?" "." regex "${regex}")
      string(APPEND seen "    if(_test MATCHES [==[^${regex}$]==])\n"
                         "      set(_seen_${index} TRUE)\n      list(APPEND _labels ${extra})\n    endif()\n")
      string(APPEND checks "  if(NOT _seen_${index})\n"
                           "    message(FATAL_ERROR [==[${name}: no test case matches ${pattern}]==])\n  endif()\n")
    endforeach()
  endforeach()
  string(CONCAT content
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==] TIMEOUT 600)\n"
    "  foreach(_test IN LISTS ${name}_TESTS)\n"
    "    set(_labels [==[${labels}]==])\n"
    "${seen}"
    "    list(REMOVE_DUPLICATES _labels)\n"
    "    set_tests_properties(\${_test} PROPERTIES LABELS \"\${_labels}\")\n"
    "  endforeach()\n"
    "${checks}"
    "endif()\n")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${script} "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
