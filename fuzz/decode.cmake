tvr_fuzz(dbc_reader_fuzz tvr_decode)
tvr_fuzz(transport_fuzz tvr_decode)
