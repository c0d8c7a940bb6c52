# Talvix's CSV export of 10,000 cases against a bare SQLite read and write of the same file.
suite_benchmark(TalvixExportBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalvixExportBench.cpp LIBS ecg_review test_support SQLite::SQLite3)
