# The case review's trace: a repaint of the trace panel (601 px, 4 rows of a 30 s case)
# against a 60 Hz frame, and the anti-aliased drawer against QPainter's anti-aliased
# polyline of the same points.
suite_benchmark(TalvixTraceBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalvixTraceBench.cpp LIBS ecg_review_draw)
