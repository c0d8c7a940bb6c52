# Opening a week-long recording: read, validate, analyse and report statistics, against a
# plain read of the same file.
suite_benchmark(RecordingBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordingBench.cpp LIBS spo2_recording test_support)
