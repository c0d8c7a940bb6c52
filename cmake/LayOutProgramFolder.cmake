# Copies a program's run-time resources (res/<program>) into its program folder:
# cmake -DSOURCE=.. -DTARGET=.. -P LayOutProgramFolder.cmake. Files the program never reads stay out, and so
# do the bitmaps and waves compiled into the program.
file(MAKE_DIRECTORY ${TARGET})
file(COPY ${SOURCE}/ DESTINATION ${TARGET}
  PATTERN source EXCLUDE
  PATTERN bitmaps EXCLUDE
  PATTERN waves EXCLUDE
  PATTERN "*.tsv" EXCLUDE
  PATTERN ".*" EXCLUDE)
