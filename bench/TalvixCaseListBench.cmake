# The review page's case list: filling it with 10,000 cases against the bare query stepping
# the same rows.
suite_benchmark(TalvixCaseListBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalvixCaseListBench.cpp
  LIBS ecg_review_dialogs test_support)
target_compile_definitions(TalvixCaseListBench PRIVATE SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
