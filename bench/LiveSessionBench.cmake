suite_benchmark(LiveSessionBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LiveSessionBench.cpp
  LIBS spo2_live test_support)
