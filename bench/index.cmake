# Traces of any size read through the index: the generator of the big files and their benchmarks.
add_executable(big_trace_files big_trace_files.cpp)
target_link_libraries(big_trace_files PRIVATE tvr_formats)
tvr_bench(big_trace_bench tvr_formats)
