# The import benchmark and its generator of large common files.
add_library(tabulo_import_generator STATIC ${CMAKE_CURRENT_LIST_DIR}/import_generator.cpp
                                           ${CMAKE_CURRENT_LIST_DIR}/import_generator.h)
target_link_libraries(tabulo_import_generator PUBLIC tabulo_import)
tabulo_warnings(tabulo_import_generator)

tabulo_add_bench(bench_import SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_import.cpp LIBS tabulo_import_generator)
add_executable(gen_import ${CMAKE_CURRENT_LIST_DIR}/gen_import.cpp)
target_link_libraries(gen_import PRIVATE tabulo_import_generator)
tabulo_warnings(gen_import)
