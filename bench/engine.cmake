tvr_bench(engine_bench tvr_engine)
tvr_bench(plot_bench tvr_engine)
