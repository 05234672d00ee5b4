# Shared helpers for the layer targets.
#
# Sources are picked by file name so that no CMakeLists needs #ifdef-style lists:
#   *_win.cpp    compiled only for Windows
#   *_posix.cpp  compiled everywhere but Windows
#   *_linux.cpp  compiled only for Linux

function(tvr_sources out dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(kept "")
  foreach(f ${all})
    get_filename_component(name ${f} NAME_WE)
    if(name MATCHES "_win$" AND NOT WIN32)
      continue()
    endif()
    if(name MATCHES "_posix$" AND WIN32)
      continue()
    endif()
    if(name MATCHES "_linux$" AND NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
      continue()
    endif()
    list(APPEND kept ${f})
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# One GoogleTest program per folder of tests/.
function(tvr_test_program name dir)
  tvr_sources(srcs ${dir})
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# One QTest program per folder of tests/: the folder's sources with the shared main
# (tests/support/qtest_main.cpp), linked to the libraries after `dir`. Every class registered with
# TVR_QTEST_SUITE gets a ctest entry of its own, named <prefix><Class>, found after each link by
# cmake/qtest_discover.cmake, which also fails the build for a test class (a QObject with private
# slots) that is not registered. `environment` is the entries' environment, a CMake list.
function(tvr_qtest_program name dir prefix environment)
  tvr_sources(srcs ${dir})
  list(APPEND srcs ${PROJECT_SOURCE_DIR}/tests/support/qtest_main.cpp)
  # What discovery needs, in a file included here as well: moc is rerun when a listed file of the
  # folder changes, so a new source gets its .moc before its first compile.
  set(info ${CMAKE_CURRENT_BINARY_DIR}/${name}_qtest_info.cmake)
  file(CONFIGURE OUTPUT ${info} @ONLY CONTENT
       "set(qtest_sources [==[${srcs}]==])\nset(qtest_prefix [==[${prefix}]==])\nset(qtest_environment [==[${environment}]==])\n")
  include(${info})
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${ARGN} Qt6::Test)
  set(discovered ${CMAKE_CURRENT_BINARY_DIR}/${name}_qtest_tests.cmake)
  add_custom_command(
    TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D program=$<TARGET_FILE:${name}> -D info=${info} -D output=${discovered}
            -P ${PROJECT_SOURCE_DIR}/cmake/qtest_discover.cmake
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_qtest_include.cmake)
  file(WRITE ${include_file}
       "if(EXISTS [==[${discovered}]==])\n  include([==[${discovered}]==])\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
