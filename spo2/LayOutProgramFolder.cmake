# Copies SpO2's run-time resources (res/spo2) into its program folder: cmake -DSOURCE=..
# -DTARGET=.. -P LayOutProgramFolder.cmake. Files the program never reads stay out, and so do
# the bitmaps compiled into it.
file(MAKE_DIRECTORY ${TARGET})
file(COPY ${SOURCE}/ DESTINATION ${TARGET}
  PATTERN source EXCLUDE
  PATTERN bitmaps EXCLUDE
  PATTERN "*.tsv" EXCLUDE
  PATTERN ".*" EXCLUDE)
