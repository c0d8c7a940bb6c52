# Merging 100 contiguous segments of a 24-hour 4-byte study, the scan and the whole Merge
# button (joint recording, side files, joint list), against a plain copy of the same output
# bytes with the same syncs; the joint recording, side files and joint list on their own.
suite_benchmark(MergeBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MergeBench.cpp LIBS merge)
