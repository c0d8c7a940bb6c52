# Printing a whole night as full-study pages into a 600-dpi PDF, against blank pages and
# against the same curves as bare QPainter polylines.
suite_benchmark(ReportBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReportBench.cpp LIBS spo2_report_draw test_support)
