tvr_bench(asc_reader_bench tvr_core)
