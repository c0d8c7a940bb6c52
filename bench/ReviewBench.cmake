# The review of a week-long recording with PI: opening it to the first strip chart on screen
# against reading and analysing it, a page-kind scroll step (a copy from the page buffer) and
# a strip-chart scroll step (a one-hour window redrawn at 1920 pixels); the longest recording
# the programs keep opened with its peak memory.
suite_benchmark(ReviewBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReviewBench.cpp LIBS spo2_review_draw test_support)
