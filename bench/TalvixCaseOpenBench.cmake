# Opening a case: deriving ecg1k.dat and tmpecg.dat (time, peak memory, size on disk) for a
# strip, the longest record and a 1 MB sample file, and the page's Case Review button.
suite_benchmark(TalvixCaseOpenBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalvixCaseOpenBench.cpp
  LIBS ecg_review_dialogs test_support)
target_compile_definitions(TalvixCaseOpenBench PRIVATE SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
