tvr_bench(asc_reader_bench tvr_formats)
tvr_bench(open_trace_bench tvr_cli)
