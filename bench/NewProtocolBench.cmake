suite_benchmark(NewProtocolBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/NewProtocolBench.cpp
  LIBS spo2_device)
