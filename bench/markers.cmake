# The account-marker proposals on a chart of 5,000 accounts.
tabulo_add_bench(bench_markers SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_markers.cpp LIBS tabulo_markers)
