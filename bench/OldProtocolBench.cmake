suite_benchmark(OldProtocolBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/OldProtocolBench.cpp
  LIBS spo2_session test_support)
