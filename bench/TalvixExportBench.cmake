# Talvix's CSV export of 10,000 cases against the same query and a plain UTF-16 write.
suite_benchmark(TalvixExportBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalvixExportBench.cpp LIBS ecg_review test_support)
