suite_benchmark(OldProtocolBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/OldProtocolBench.cpp
  LIBS spo2_device test_support)
