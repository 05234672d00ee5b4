# Trace format line builders and the continuous recorder.
tvr_bench(asc_bench tvr_formats)
tvr_bench(recorder_bench tvr_recording)
# The recorder benchmark writes real part files below the build directory.
target_compile_definitions(recorder_bench PRIVATE TVR_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")
tvr_bench(text_lines_bench tvr_formats)
# BLF on a real file below the build directory; blf_job does the same jobs as whole commands, to be
# timed beside python-can's (blf_python_can.py).
tvr_bench(blf_bench tvr_formats)
target_compile_definitions(blf_bench PRIVATE TVR_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")
add_executable(blf_job blf_job.cpp)
target_link_libraries(blf_job PRIVATE tvr_formats)
# candump log and TRC: reading a file on disk below the build directory, writing.
tvr_bench(text_formats_bench tvr_formats tvr_convert_cli)
target_compile_definitions(text_formats_bench PRIVATE TVR_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")
# MF4 on a real file below the build directory, with the streaming reading's peak heap.
tvr_bench(mf4_bench tvr_formats)
target_compile_definitions(mf4_bench PRIVATE TVR_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")
