tvr_fuzz(patterns_fuzz tvr_core)
tvr_fuzz(legacy_decode_fuzz tvr_core)
tvr_fuzz(find_text_fuzz tvr_core)
tvr_fuzz(bus_rate_fuzz tvr_analysis)
