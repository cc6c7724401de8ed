# End-to-end scaling of tabulo-cli import, generate and load, run as child processes (a plain program,
# not a Google Benchmark: each measurement is a whole process).
add_executable(bench_scale ${CMAKE_CURRENT_LIST_DIR}/bench_scale.cpp)
target_link_libraries(bench_scale PRIVATE tabulo_import_generator)
target_include_directories(bench_scale PRIVATE ${CMAKE_CURRENT_LIST_DIR})
tabulo_warnings(bench_scale)
if(TARGET tabulo-cli)
  add_dependencies(bench_scale tabulo-cli)
endif()
