# The chart viewer's year step chart shown offscreen at the dialog's size: a redraw and the
# switch from week to year, against the same search and bare QPainter drawing of the same
# content.
suite_benchmark(ChartBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ChartBench.cpp LIBS chart_dialogs spo2_recording)
