# One static library per folder; its sources are the folder's .cpp/.h files.
function(veltrane_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE veltrane_warnings veltrane_sanitize)
endfunction()

# One GoogleTest executable per tested module folder: every test_*.cpp in it.
# GUI: the test's main makes a QApplication (widget tests, offscreen).
# OWNMAIN: the test brings its own main().
# THREADS: the test also runs in the thread-sanitizer build (label "threads").
function(veltrane_test name)
  cmake_parse_arguments(T "GUI;OWNMAIN;THREADS" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  if(T_OWNMAIN)
    set(main "")
  elseif(T_GUI)
    set(main veltrane_testing_gui_main)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_DEPS} veltrane_testing ${main} GTest::gtest veltrane_warnings veltrane_sanitize)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;VELTRANE_TESTDATA=${PROJECT_SOURCE_DIR}/../shared/testdata;VELTRANE_BIN=${CMAKE_BINARY_DIR}/bin"
    TIMEOUT 600)
  if(T_THREADS)
    set_tests_properties(${name} PROPERTIES LABELS threads)
  endif()
endfunction()
