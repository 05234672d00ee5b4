tvr_fuzz(asc_reader_fuzz tvr_formats)
