# Shared build conventions of the suite's own targets.

# Warnings are errors in our own code (never in the libraries we call).
function(suite_defaults target)
  # Aggregates are often initialised by their first members only, the rest keeping their
  # defaults, with gcc and clang alike.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
endfunction()

# The precompiled Qt Widgets header. It is built once and reused by every target that asks
# for it: a copy per target took gigabytes. Its owner defines no macro of its own, since gcc
# refuses a precompiled header built with a macro the user lacks; Qt builds everything with
# -fPIC, programs too, so one serves libraries and programs alike. Clang checks the command
# lines of the two builds strictly (the Qt module macros differ from target to target), so
# it builds without one.
option(SUITE_QT_PCH "Precompile the Qt Widgets header (gcc)" ON)

# suite_qt_pch_owner(): the target that owns the precompiled header; called once Qt is found.
function(suite_qt_pch_owner)
  if(NOT SUITE_QT_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  add_library(suite_qt_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/QtPch.cpp)
  target_link_libraries(suite_qt_pch PRIVATE Qt6::Widgets)
  suite_defaults(suite_qt_pch)
  target_precompile_headers(suite_qt_pch PRIVATE <QtWidgets/QtWidgets>)
  suite_test_pch_owner()
endfunction()

# Test programs are built with flags of their own (SUITE_TEST_FLAGS): optimised enough for
# the code they test to run at speed (that code is in the libraries, built as everything
# else is), with line tables for backtraces. Their objects are most of the build, and these
# flags with the header below take their compile time down by about two fifths. A Debug
# build keeps its own flags; -DSUITE_TEST_FLAGS="-O2 -g" gives full debug information.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(suite_test_flags_default "")
else()
  set(suite_test_flags_default "-O1 -g1")
endif()
set(SUITE_TEST_FLAGS "${suite_test_flags_default}" CACHE STRING "Compile flags of the test programs")
separate_arguments(suite_test_flags UNIX_COMMAND "${SUITE_TEST_FLAGS}")

# The test programs' precompiled header: Qt Widgets, GoogleTest and GoogleMock, built once
# with the test flags. Its owner takes Qt's headers without the module macros (every test
# program defines the ones it links, and gcc refuses a header built with a macro its user
# lacks); every test program links Qt Core, which gives the macros the owner has.
function(suite_test_pch_owner)
  add_library(suite_test_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/QtPch.cpp)
  target_link_libraries(suite_test_pch PRIVATE Qt6::Core GTest::gtest GTest::gmock)
  target_include_directories(suite_test_pch SYSTEM PRIVATE
    $<TARGET_PROPERTY:Qt6::Widgets,INTERFACE_INCLUDE_DIRECTORIES>)
  suite_defaults(suite_test_pch)
  target_compile_options(suite_test_pch PRIVATE ${suite_test_flags})
  target_precompile_headers(suite_test_pch PRIVATE <QtWidgets/QtWidgets> <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# suite_use_qt_pch(<target>): the target includes the shared precompiled Qt Widgets header.
# A header that cannot be used is an error, not a silent parse of the whole of Qt.
function(suite_use_qt_pch target)
  if(TARGET suite_qt_pch)
    target_precompile_headers(${target} REUSE_FROM suite_qt_pch)
    target_compile_options(${target} PRIVATE -Winvalid-pch)
  endif()
endfunction()

# suite_library(<name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...] [QT_PCH])
# One library per folder; its headers are included as "<folder>/<file>.h" from the root.
function(suite_library name)
  cmake_parse_arguments(ARG "QT_PCH" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  suite_defaults(${name})
  if(ARG_QT_PCH)
    suite_use_qt_pch(${name})
  endif()
endfunction()

# suite_test(<name> SOURCES ... LIBS ... [LABELS ...])
# A GoogleTest program; every test in it is registered with ctest (with the labels given).
include(GoogleTest)
function(suite_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  suite_defaults(${name})
  target_compile_options(${name} PRIVATE ${suite_test_flags})
  if(TARGET suite_test_pch)
    target_precompile_headers(${name} REUSE_FROM suite_test_pch)
    target_compile_options(${name} PRIVATE -Winvalid-pch)
  endif()
  # Tests run through "cmake -E env" so that every test (and the discovery run) sees the
  # offscreen platform, the shot folder and the source folder (and, in a sanitizer build,
  # the sanitizers' options).
  set(emulator ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen SUITE_SHOTS=${CMAKE_BINARY_DIR}/shots
    SUITE_SOURCE=${CMAKE_SOURCE_DIR} ${SUITE_TEST_ENVIRONMENT})
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  if(ARG_LABELS)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "${ARG_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()

# suite_fuzzer(<name> SOURCES ... LIBS ... CORPUS <dir>)
# With SUITE_FUZZ a libFuzzer program; in the normal build the same entry point is linked
# with a replay driver, and ctest feeds it every file of the seed corpus.
function(suite_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  suite_defaults(${name})
  if(SUITE_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
    add_test(NAME ${name}.corpus COMMAND ${name} ${ARG_CORPUS})
    if(SUITE_TEST_ENVIRONMENT)
      set_tests_properties(${name}.corpus PROPERTIES ENVIRONMENT "${SUITE_TEST_ENVIRONMENT}")
    endif()
  endif()
endfunction()

# suite_benchmark(<name> SOURCES ... LIBS ...)
function(suite_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  suite_defaults(${name})
endfunction()

# suite_folder(<name> [LIBS ...] [DRAW_LIBS ...] [DIALOG_LIBS ...])
# The library of one source folder: every .cpp at the folder's top is the core target
# <name> (plain C++, QtCore at most); every .cpp under draw/ is <name>_draw, the folder's
# drawing, built over the core target, the painting layer and Qt Gui (never widgets); every
# .cpp under dialogs/ is <name>_dialogs, the folder's widgets, built over the core target,
# the drawing target when there is one, and Qt Widgets. A core target never sees a widget
# or painting header, so the core builds and tests headless.
function(suite_folder name)
  cmake_parse_arguments(ARG "" "" "LIBS;DRAW_LIBS;DIALOG_LIBS" ${ARGN})
  file(GLOB core CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB core_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(core)
    suite_library(${name} SOURCES ${core} ${core_headers} PUBLIC_LIBS ${ARG_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
  set(draw_target)
  file(GLOB draw CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/draw/*.cpp)
  file(GLOB draw_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/draw/*.h)
  if(draw)
    suite_library(${name}_draw SOURCES ${draw} ${draw_headers}
      PUBLIC_LIBS ${name} ${ARG_DRAW_LIBS} platform_painting Qt6::Gui)
    set(draw_target ${name}_draw)
  endif()
  file(GLOB dialogs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/*.cpp)
  file(GLOB dialog_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dialogs/*.h)
  if(dialogs)
    suite_library(${name}_dialogs SOURCES ${dialogs} ${dialog_headers}
      PUBLIC_LIBS ${name} ${draw_target} ${ARG_DIALOG_LIBS} Qt6::Widgets QT_PCH)
  endif()
endfunction()

# suite_test_folder(<name> LIBS ...)
# One test program of every *Test.cpp in the current folder.
function(suite_test_folder name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  if(NOT sources)
    return()
  endif()
  suite_test(${name} SOURCES ${sources} LIBS ${ARG_LIBS} test_support)
endfunction()

# suite_program(<Name> MAIN <main.cpp> LIBS ... RESOURCES <res folder> [FOLDER <folder>])
# A program: a thin main built into its own program folder (build/programs/<Name>, or
# build/programs/<folder> when given: a companion lives inside the folder of the program that
# starts it), where it runs and finds what it reads at run time. Every build lays out the
# rest of the folder from the resource folder (the sources the files are made from stay
# behind), so the folder is always runnable; only changed files are copied.
function(suite_program name)
  cmake_parse_arguments(ARG "" "MAIN;RESOURCES;FOLDER" "LIBS" ${ARGN})
  if(ARG_FOLDER)
    set(folder ${SUITE_PROGRAM_ROOT}/${ARG_FOLDER})
  else()
    set(folder ${SUITE_PROGRAM_ROOT}/${name})
  endif()
  add_executable(${name} ${ARG_MAIN})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  suite_defaults(${name})
  # SUITE_RESOURCES: where the folder is laid out from, for tests that lay out one of their own.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${folder} SUITE_RESOURCES ${ARG_RESOURCES})
  add_custom_target(${name}_program_folder ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${ARG_RESOURCES} -DTARGET=${folder}
            -P ${CMAKE_SOURCE_DIR}/cmake/LayOutProgramFolder.cmake
    COMMENT "Laying out the ${name} program folder"
    VERBATIM)
  add_dependencies(${name} ${name}_program_folder)
endfunction()
