# The device scan through both third-party Bluetooth stack bindings over their fake libraries:
# the longest stall of the user-interface thread while the stacks take seconds.
suite_benchmark(StackScanBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/StackScanBench.cpp LIBS spo2_links test_support_links ${CMAKE_DL_LIBS})
add_dependencies(StackScanBench fake_bssdk fake_widcomm)
target_compile_definitions(StackScanBench PRIVATE
  FAKE_BSSDK_PATH="$<TARGET_FILE:fake_bssdk>"
  FAKE_WIDCOMM_PATH="$<TARGET_FILE:fake_widcomm>")
