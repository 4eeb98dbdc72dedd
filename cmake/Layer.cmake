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
# samples in tests/data) or "outside-tool" (OUTSIDE_TOOL: starts lnkinfo or exiftool).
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
  # One listing per label group; the last one takes the cases no pattern names.
  set(named "")
  foreach(group CORPUS OUTSIDE_TOOL)
    if(T_${group})
      string(TOLOWER ${group} extra)
      string(REPLACE "_" "-" extra ${extra})
      list(JOIN T_${group} ":" patterns)
      _veltrane_discover(${name} ${group} "${patterns}" "${labels};${extra}")
      list(APPEND named ${T_${group}})
    endif()
  endforeach()
  if(named)
    list(JOIN named ":" named)
    _veltrane_discover(${name} REST "-${named}" "${labels}")
  else()
    _veltrane_discover(${name} REST "*" "${labels}")
  endif()
endfunction()

# Lists the cases matching `filter` when CTest starts (PRE_TEST: in CTest's own
# environment, so sanitizer options apply to the listing too, and a tree whose tests
# are not all built still lists the others). The environment and labels are set by a
# CTest script of our own over the listed names: gtest_discover_tests' PROPERTIES
# would split their lists.
function(_veltrane_discover name group filter labels)
  set(list_var ${name}_${group}_TESTS)
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    TEST_FILTER "${filter}"
    TEST_LIST ${list_var}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
  set(environment QT_QPA_PLATFORM=offscreen VELTRANE_TESTDATA=${PROJECT_SOURCE_DIR}/tests/data
                  VELTRANE_BIN=${CMAKE_BINARY_DIR}/bin)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${list_var}_properties.cmake)
  # A pattern that names no case is misspelt: say so rather than label nothing.
  string(CONCAT content
    "if(${list_var})\n"
    "  set_tests_properties(\${${list_var}} PROPERTIES\n"
    "    ENVIRONMENT [==[${environment}]==] LABELS [==[${labels}]==] TIMEOUT 600)\n"
    "elseif(EXISTS [==[$<TARGET_FILE:${name}>]==])\n"
    "  message(FATAL_ERROR [==[${name}: no test case matches ${filter}]==])\n"
    "endif()\n")
  file(GENERATE OUTPUT ${script} CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()
