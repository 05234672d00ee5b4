# Start and stop conditions: the check per frame, and the recording's throughput on conditions
# into real part files below the build directory.
tvr_bench(trigger_bench tvr_trigger)
target_compile_definitions(trigger_bench PRIVATE TVR_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")
