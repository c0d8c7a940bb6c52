# The 24-hour full study printed into a PDF through the printer (print dialog, abort box,
# the job's page loop) against the renderer's pages on a bare PDF writer.
suite_benchmark(PrintBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PrintBench.cpp LIBS spo2_report_dialogs test_support)
