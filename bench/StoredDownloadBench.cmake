suite_benchmark(StoredDownloadBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StoredDownloadBench.cpp
  LIBS spo2_live test_support test_support_links test_support_live)
