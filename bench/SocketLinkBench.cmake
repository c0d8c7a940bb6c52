# The bridge's TCP link over loopback: byte-to-receiver latency against a plain blocking read
# of the same kind of socket, and what an idle link costs.
suite_benchmark(SocketLinkBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/SocketLinkBench.cpp LIBS spo2_links test_support_links)
