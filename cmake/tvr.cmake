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
