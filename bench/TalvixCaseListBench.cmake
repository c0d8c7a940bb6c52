# The review page's case list: filling it with 10,000 cases against a bare sqlite3_step loop
# over the same query and columns, the recordset's reads, and a new page over 20 and 20,000
# cases with 4 kB remarks (time to the first paint and peak memory).
suite_benchmark(TalvixCaseListBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalvixCaseListBench.cpp
  LIBS ecg_review_dialogs test_support SQLite::SQLite3)
target_compile_definitions(TalvixCaseListBench PRIVATE SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
