# Joining a generated report's page images into the bundle, plain and LZMA-compressed.
suite_benchmark(UniteBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/UniteBench.cpp LIBS spo2_report_draw test_support)
