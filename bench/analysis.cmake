tvr_bench(frame_stats_bench tvr_core)
tvr_bench(display_bench tvr_core)
tvr_bench(legacy_bench tvr_core)
tvr_bench(find_bench tvr_core)
tvr_bench(analysis_bench tvr_analysis)
# The statistics panel's path: a plotted series of 10 million points, as the plot holds it.
if(TARGET tvr_ui)
  tvr_bench(analysis_panel_bench tvr_ui)
endif()
