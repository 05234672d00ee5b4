tvr_fuzz(capture_info_fuzz tvr_core)
tvr_fuzz(capture_batch_fuzz tvr_sim tvr_core)

# Regenerates the two seed corpora from the simulated logger:
#   sim_seeds fuzz/corpus/capture_info_fuzz fuzz/corpus/capture_batch_fuzz
add_executable(sim_seeds sim_seeds.cpp)
target_link_libraries(sim_seeds PRIVATE tvr_sim tvr_core)
add_dependencies(fuzzers sim_seeds)
