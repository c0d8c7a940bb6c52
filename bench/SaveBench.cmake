# Saving a week-long downloaded recording with PI (files written aside, synced, renamed and
# read back) against a plain write of the same bytes with the same syncs.
suite_benchmark(SaveBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SaveBench.cpp LIBS spo2_live)
