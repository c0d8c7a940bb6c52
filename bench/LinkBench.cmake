# The serial connection's worker over a pseudo-terminal, device end to receiver, beside a plain
# poll/read loop on a pseudo-terminal of its own in the same run.
suite_benchmark(LinkBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/LinkBench.cpp LIBS spo2_links test_support_links)
