# Talvix's ECG report page into a PDF at 600 dpi against the same page with grid and boxes only.
suite_benchmark(TalvixReportBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalvixReportBench.cpp LIBS ecg_print_draw test_support)
