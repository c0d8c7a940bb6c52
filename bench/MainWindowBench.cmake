suite_benchmark(MainWindowBench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainWindowBench.cpp
  LIBS spo2_ui_dialogs test_support)
