# A skinned dialog of Talvix's controls (title band, tabs, a report list of 30 rows, a
# gradient bar, skin buttons) at 1280 x 800: relayout and repaint against a 60 Hz frame.
suite_benchmark(TalvixShellBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalvixShellBench.cpp LIBS ecg_shell_dialogs)
target_compile_definitions(TalvixShellBench PRIVATE SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
qt_add_resources(TalvixShellBench talvix_skin_bench
  PREFIX /dialogs
  BASE ${CMAKE_SOURCE_DIR}/tests/ecg/shell/dialogs
  FILES ${CMAKE_SOURCE_DIR}/tests/ecg/shell/dialogs/TalvixSkinTest.dlg)
