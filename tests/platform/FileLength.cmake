# Checks that no production source file grows past the layout's bound of lines: a file that
# long does several things and is split along them.
#   cmake -DROOT=<source folder> -DLADDER=<folders separated by |> -DMOST=<lines> -P FileLength.cmake
# Tests, fuzz targets and benchmarks are not checked.
if(NOT ROOT OR NOT LADDER OR NOT MOST)
  message(FATAL_ERROR "ROOT, LADDER and MOST must be given")
endif()
string(REPLACE "|" ";" ladder "${LADDER}")

# Every file once: the ladder lists a folder and folders inside it (spo2 and spo2/live).
set(files "")
foreach(folder ${ladder})
  if(folder STREQUAL "tests" OR folder STREQUAL "fuzz" OR folder STREQUAL "bench")
    continue()
  endif()
  file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.h")
  list(APPEND files ${found})
endforeach()
list(REMOVE_DUPLICATES files)
list(LENGTH files checked)

set(long "")
foreach(file ${files})
  # Every line, blank ones too: file(STRINGS) would skip the empty ones.
  file(READ "${ROOT}/${file}" text)
  string(REGEX MATCHALL "\n" ends "${text}")
  list(LENGTH ends count)
  if(count GREATER MOST)
    string(APPEND long "  ${file}: ${count} lines\n")
  endif()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no source file found under ${ROOT}")
endif()
if(long)
  message(FATAL_ERROR "files past ${MOST} lines:\n${long}")
endif()
message(STATUS "${checked} files of at most ${MOST} lines")
