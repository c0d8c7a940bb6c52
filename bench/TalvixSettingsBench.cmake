# Talvix's settings read at start-up from a Settings.ini of 3.6 MB (under the 4 MB limit):
# the reads before the first window, and a thousand reads of one value.
suite_benchmark(TalvixSettingsBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalvixSettingsBench.cpp LIBS ecg_shell)
