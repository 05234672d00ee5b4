# The parsers are compiled into their fuzz targets rather than linked from tvr_core, so that they
# carry the target's coverage instrumentation and libFuzzer can steer by them.
set(capture_parser_sources ${PROJECT_SOURCE_DIR}/core/protocol.cpp ${PROJECT_SOURCE_DIR}/core/frame.cpp)

tvr_fuzz(capture_info_fuzz)
tvr_fuzz(capture_batch_fuzz)
foreach(t capture_info_fuzz capture_info_fuzz_replay)
  target_sources(${t} PRIVATE ${capture_parser_sources})
  target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR})
endforeach()
foreach(t capture_batch_fuzz capture_batch_fuzz_replay)
  target_sources(${t} PRIVATE ${capture_parser_sources} ${PROJECT_SOURCE_DIR}/sim/encode.cpp)
  target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR})
endforeach()

# Regenerates the two seed corpora from the simulated logger:
#   sim_seeds fuzz/corpus/capture_info_fuzz fuzz/corpus/capture_batch_fuzz
add_executable(sim_seeds sim_seeds.cpp)
target_link_libraries(sim_seeds PRIVATE tvr_sim tvr_core)
add_dependencies(fuzzers sim_seeds)
