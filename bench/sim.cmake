tvr_bench(protocol_bench tvr_sim tvr_core)
