# Drawing through the painting layer: the live sweep and trends at the 60 Hz frame rate, and
# a week-long trend graph against a bare QPainter stroke of the same points.
suite_benchmark(DrawingBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DrawingBench.cpp LIBS spo2_graphs_draw)
