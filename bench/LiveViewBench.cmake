suite_benchmark(LiveViewBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LiveViewBench.cpp
  LIBS spo2_live_draw test_support)
