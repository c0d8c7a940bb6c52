# The Connect Device dialog's whole scan over scripted devices on pseudo-terminals (three
# serial devices and the BLE dongle with two devices): the longest time the user-interface
# thread is held, alone and as a share of the scan's length.
suite_benchmark(ScanDialogBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScanDialogBench.cpp LIBS spo2_ui_dialogs test_support_links)
