# The window with a million retained frames: tick and list update, list repaint, start-up to a
# painted window. Runs offscreen (QT_QPA_PLATFORM=offscreen is set by the program when unset).
if(TARGET tvr_ui)
  # Its own main: the benchmark's QApplication must end before Qt's globals do.
  add_executable(ui_bench ui_bench.cpp)
  target_link_libraries(ui_bench PRIVATE tvr_ui benchmark::benchmark)
  # One short run of a benchmark that holds a million frames: the program must also end cleanly.
  add_test(NAME ui_bench_runs_and_exits COMMAND ui_bench --benchmark_filter=list_repaint
           --benchmark_min_time=0.001)
  set_tests_properties(ui_bench_runs_and_exits PROPERTIES TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${CMAKE_CURRENT_BINARY_DIR}/runtime")
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/runtime)
  file(CHMOD ${CMAKE_CURRENT_BINARY_DIR}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()
if(TARGET tvr_ui)
  add_executable(ui_soak ui_soak.cpp)
  target_link_libraries(ui_soak PRIVATE tvr_ui)
endif()
# The signal plot's redraw, live tick and zoom, offscreen; the program owns its QApplication.
if(TARGET tvr_ui)
  add_executable(plot_ui_bench plot_ui_bench.cpp)
  target_link_libraries(plot_ui_bench PRIVATE tvr_ui benchmark::benchmark)
endif()
# The window with a long trace read through its index: scroll and paint, plot, filter, peak memory.
if(TARGET tvr_ui)
  add_executable(window_big_trace window_big_trace.cpp)
  target_link_libraries(window_big_trace PRIVATE tvr_ui)
endif()
