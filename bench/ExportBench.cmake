# The diagnosis export of a week-long recording against drawing its oximetry page once.
suite_benchmark(ExportBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExportBench.cpp LIBS spo2_review_draw test_support)
