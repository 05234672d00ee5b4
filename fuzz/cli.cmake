tvr_fuzz(asc_reader_fuzz tvr_core)
# The reader is compiled into the target itself so that libFuzzer sees its coverage; the library
# copy is not instrumented. Its symbols come from here, so the archive member is not linked.
target_sources(asc_reader_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/core/asc_reader.cpp)
