# The window with a million retained frames: tick and list update, list repaint, start-up to a
# painted window. Runs offscreen (QT_QPA_PLATFORM=offscreen is set by the program when unset).
if(TARGET tvr_ui)
  tvr_bench(ui_bench tvr_ui)
endif()
if(TARGET tvr_ui)
  add_executable(ui_soak ui_soak.cpp)
  target_link_libraries(ui_soak PRIVATE tvr_ui)
endif()
