# Runs the benchmark binary as --benchmark_format=json asks and checks that
# standard output is one JSON document alone that names BM_copy_64000.
# cmake -DBENCH=path/to/zedoriay_bench -P check_json_output.cmake
execute_process(
  COMMAND ${BENCH} --benchmark_format=json --benchmark_filter=copy_64000 --benchmark_min_time=0.001
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the benchmarks failed (${code}): ${err}")
endif()
string(JSON name ERROR_VARIABLE bad GET "${out}" benchmarks 0 name)
if(bad)
  message(FATAL_ERROR "standard output is not one JSON document: ${bad}\n${out}")
endif()
if(NOT name STREQUAL "BM_copy_64000")
  message(FATAL_ERROR "the first benchmark is ${name}, not BM_copy_64000")
endif()
if(NOT err MATCHES "x copy_64000")
  message(FATAL_ERROR "the summary against the copy is not on standard error: ${err}")
endif()
message(STATUS "JSON names ${name}; the summary went to standard error")
