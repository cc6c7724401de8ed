# The ledger grid over a million rows: opening, scrolling and the memory it adds.
if(TARGET tabulo_ui)
  tabulo_add_bench(bench_ui SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_ui.cpp LIBS tabulo_ui)
endif()
