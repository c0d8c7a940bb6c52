# Merging 100 contiguous segments of a 24-hour 4-byte study, scan to joint recording written,
# against a plain copy of the same bytes into one file; the side files and the joint list on
# their own.
suite_benchmark(MergeBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MergeBench.cpp LIBS merge)
