# Run after a QTest program is linked (see tvr_qtest_program in tvr.cmake):
#   cmake -D program=<test program> -D info=<its _qtest_info.cmake> -D output=<ctest file> -P this
# Lists the classes the program registered, fails when a source holds a test class (a class derived
# from QObject with private slots) that is not among them, and writes one ctest entry per class.
cmake_minimum_required(VERSION 3.20)
include(${info})

execute_process(COMMAND ${program} --list OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${program} --list failed (${status})")
endif()
string(STRIP "${listed}" listed)
string(REPLACE "\n" ";" listed "${listed}")
set(seen "")
foreach(suite ${listed})
  if(suite IN_LIST seen)
    message(FATAL_ERROR "${program}: test class ${suite} is registered twice")
  endif()
  list(APPEND seen ${suite})
endforeach()

foreach(source ${qtest_sources})
  file(READ ${source} text)
  string(REGEX MATCHALL "class[ \t\r\n]+[A-Za-z_][A-Za-z0-9_]*[^;{()]*QObject[^;{()]*{" heads "${text}")
  foreach(head ${heads})
    string(REGEX REPLACE "^class[ \t\r\n]+([A-Za-z_][A-Za-z0-9_]*).*" "\\1" class "${head}")
    string(FIND "${text}" "${head}" start)
    string(SUBSTRING "${text}" ${start} -1 rest)
    string(FIND "${rest}" "\n};" end)
    string(SUBSTRING "${rest}" 0 ${end} body)
    if(NOT body MATCHES "private[ \t]+(slots|Q_SLOTS)[ \t]*:")
      continue()
    endif()
    if(NOT class IN_LIST listed)
      message(FATAL_ERROR "${source}: test class ${class} is not registered: add TVR_QTEST_SUITE(${class}) "
                          "(tests/support/qtest_suites.h) after it, or it never runs")
    endif()
  endforeach()
endforeach()

set(out "")
foreach(suite ${listed})
  set(test ${qtest_prefix}${suite})
  string(APPEND out "add_test([==[${test}]==] [==[${program}]==] [==[${suite}]==])\n"
                    "set_tests_properties([==[${test}]==] PROPERTIES TIMEOUT 120 ENVIRONMENT [==[${qtest_environment}]==])\n")
endforeach()
file(WRITE ${output} "${out}")
