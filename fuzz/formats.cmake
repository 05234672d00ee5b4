tvr_fuzz(trace_lines_fuzz tvr_formats)
tvr_fuzz(blf_reader_fuzz tvr_formats)
tvr_fuzz(candump_reader_fuzz tvr_formats)
tvr_fuzz(trc_reader_fuzz tvr_formats)
# Random frames written by every format, read back and written again: the same lines.
tvr_fuzz(trace_round_trip_fuzz tvr_formats)
tvr_fuzz(mf4_reader_fuzz tvr_formats)
tvr_fuzz(indexed_trace_fuzz tvr_formats)
