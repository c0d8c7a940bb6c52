suite_benchmark(RecordRunBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordRunBench.cpp
  LIBS spo2_live test_support test_support_live)
