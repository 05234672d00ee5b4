# The window's tick with a signal database loaded and a hundred messages expanded into signal rows,
# a million frames retained. Offscreen; the program owns its QApplication.
if(TARGET tvr_ui)
  add_executable(signals_ui_bench signals_ui_bench.cpp)
  target_link_libraries(signals_ui_bench PRIVATE tvr_ui benchmark::benchmark)
  target_compile_definitions(signals_ui_bench PRIVATE TVR_DECODE_DATA="${PROJECT_SOURCE_DIR}/tests/decode/data")
endif()
