# Trace format line builders and the continuous recorder.
tvr_bench(asc_bench tvr_core)
tvr_bench(recorder_bench tvr_core)
# The recorder benchmark writes real part files below the build directory.
target_compile_definitions(recorder_bench PRIVATE TVR_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")
tvr_bench(text_lines_bench tvr_formats)
