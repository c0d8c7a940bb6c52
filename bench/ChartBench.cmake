# The chart viewer's year step chart (a year of daily rows) against the same chart with one
# row: searched, built and rendered offscreen at the dialog's chart size.
suite_benchmark(ChartBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartBench.cpp LIBS chart_dialogs spo2_recording)
