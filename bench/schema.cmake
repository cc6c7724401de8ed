# Validation of a generated million-row JPK_KR file, side by side with xmllint --stream --schema.
if(NOT DEFINED TABULO_SHARED_DIR)
  set(TABULO_SHARED_DIR "${CMAKE_SOURCE_DIR}/../shared")
endif()
tabulo_add_bench(bench_schema SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_schema.cpp LIBS tabulo_schema)
target_compile_definitions(bench_schema PRIVATE TABULO_SHARED_DIR="${TABULO_SHARED_DIR}")
