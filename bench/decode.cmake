# Signal databases: loading real files and decoding real messages.
tvr_bench(decode_bench tvr_decode)
target_compile_definitions(decode_bench PRIVATE TVR_DECODE_DATA="${PROJECT_SOURCE_DIR}/tests/decode/data"
                                                TVR_BENCH_DIR="${CMAKE_CURRENT_BINARY_DIR}")

# Transport protocols: frames through the J1939 and ISO-TP reassemblers.
tvr_bench(transport_bench tvr_decode)
