tvr_fuzz(dbc_reader_fuzz tvr_decode)
