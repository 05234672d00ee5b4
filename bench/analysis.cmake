tvr_bench(frame_stats_bench tvr_core)
tvr_bench(display_bench tvr_core)
tvr_bench(legacy_bench tvr_core)
tvr_bench(find_bench tvr_core)
