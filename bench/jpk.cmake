# The JPK_KR writer and reader on 1,205,000 ledger rows.
tabulo_add_bench(bench_jpk SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_jpk.cpp LIBS tabulo_jpk)
