tvr_fuzz(trace_lines_fuzz tvr_core)
tvr_fuzz(blf_reader_fuzz tvr_formats)
tvr_fuzz(candump_reader_fuzz tvr_formats)
tvr_fuzz(trc_reader_fuzz tvr_formats)
