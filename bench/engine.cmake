tvr_bench(engine_bench tvr_engine)
