# Generate Report of a 24-hour night and of a week with all three outputs (wait box, job
# thread, bundles, PDF) against the bare work of drawing the same pages and writing the PDF; the
# user-interface thread's longest stall while the report is made; the portable bundle's
# compression against liblzma's.
suite_benchmark(GenerateReportBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/GenerateReportBench.cpp
  LIBS spo2_report_dialogs test_support LibLZMA::LibLZMA)
