tvr_fuzz(trace_lines_fuzz tvr_core)
tvr_fuzz(blf_reader_fuzz tvr_formats)
