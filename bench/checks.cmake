# The book checks on 5,000 accounts, 200,000 journal entries and 1,000,000 postings.
tabulo_add_bench(bench_checks SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_checks.cpp LIBS tabulo_checks)
