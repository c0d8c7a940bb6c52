# Talvix's language files: loading every shipped file against a plain read and UTF-16 decode
# of the same bytes.
suite_benchmark(TalvixLanguageBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TalvixLanguageBench.cpp LIBS ecg_shell)
target_compile_definitions(TalvixLanguageBench PRIVATE TALVIX_LANGUAGES="${CMAKE_SOURCE_DIR}/res/talvix/language")
