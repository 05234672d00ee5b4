tvr_fuzz(trace_lines_fuzz tvr_core)
