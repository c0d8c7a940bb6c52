# The device scan under load: 16 probed serial candidates and the BLE dongle fed at 115200
# baud at once, one window message per byte; how busy the user-interface thread is.
suite_benchmark(ScanBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScanBench.cpp LIBS spo2_links test_support_links)
