# Settings that every target of the project links: warnings, and the optional sanitizers.
add_library(velt_settings INTERFACE)
target_compile_options(velt_settings INTERFACE -Wall -Wextra -Wpedantic)
if(VELT_WARNINGS_AS_ERRORS)
  target_compile_options(velt_settings INTERFACE -Werror)
endif()
if(VELT_SANITIZE)
  target_compile_options(velt_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(velt_settings INTERFACE -fsanitize=address,undefined)
endif()
if(VELT_FUZZ)
  # Coverage for the fuzzer in every library, and the sanitizers that turn faults into reports.
  target_compile_options(velt_settings INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(velt_settings INTERFACE -fsanitize=address,undefined)
endif()

# `cmake --build build --target format` lays the sources out by .clang-format; `check-format`
# fails where one is not laid out so. Both where clang-format is installed.
find_program(VELT_CLANG_FORMAT NAMES clang-format clang-format-14)
if(VELT_CLANG_FORMAT)
  file(GLOB_RECURSE velt_format_sources CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/ascii/*.cpp ${PROJECT_SOURCE_DIR}/ascii/*.h
    ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/common/*.cpp
    ${PROJECT_SOURCE_DIR}/common/*.h ${PROJECT_SOURCE_DIR}/format/*.cpp
    ${PROJECT_SOURCE_DIR}/format/*.h ${PROJECT_SOURCE_DIR}/fuzz/*.cpp
    ${PROJECT_SOURCE_DIR}/host/*.cpp ${PROJECT_SOURCE_DIR}/host/*.h
    ${PROJECT_SOURCE_DIR}/lsp/*.cpp ${PROJECT_SOURCE_DIR}/lsp/*.h
    ${PROJECT_SOURCE_DIR}/playground/*.cpp
    ${PROJECT_SOURCE_DIR}/reformat/*.cpp ${PROJECT_SOURCE_DIR}/reformat/*.h
    ${PROJECT_SOURCE_DIR}/run/*.cpp ${PROJECT_SOURCE_DIR}/run/*.h
    ${PROJECT_SOURCE_DIR}/testing/*.cpp ${PROJECT_SOURCE_DIR}/testing/*.h
    ${PROJECT_SOURCE_DIR}/textfile/*.cpp ${PROJECT_SOURCE_DIR}/textfile/*.h
    ${PROJECT_SOURCE_DIR}/veltfmt/*.cpp ${PROJECT_SOURCE_DIR}/veltfmt/*.h)
  add_custom_target(format COMMAND ${VELT_CLANG_FORMAT} -i --style=file ${velt_format_sources}
    COMMENT "Laying out the sources by .clang-format" VERBATIM)
  add_custom_target(check-format
    COMMAND ${VELT_CLANG_FORMAT} --dry-run --Werror --style=file ${velt_format_sources}
    COMMENT "Checking the sources' layout against .clang-format" VERBATIM)
endif()
