# Talvix's download buffer: 10,000 wired sample reports through the receive side into tmp.dat
# against a plain open-append-close of the same bytes per report.
if(TARGET ecg_device)
  suite_benchmark(TalvixTmpDatBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalvixTmpDatBench.cpp LIBS ecg_device)
endif()
