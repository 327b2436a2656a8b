# Build flags that every target of the project links: warnings, and the optional sanitizers.
add_library(velt_build_flags INTERFACE)
target_compile_options(velt_build_flags INTERFACE -Wall -Wextra -Wpedantic)
if(VELT_WARNINGS_AS_ERRORS)
  target_compile_options(velt_build_flags INTERFACE -Werror)
endif()
if(VELT_SANITIZE)
  target_compile_options(velt_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(velt_build_flags INTERFACE -fsanitize=address,undefined)
endif()
if(VELT_FUZZ)
  # Coverage for the fuzzer in every library, and the sanitizers that turn faults into reports.
  target_compile_options(velt_build_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(velt_build_flags INTERFACE -fsanitize=address,undefined)
endif()

# `cmake --build build --target format` lays the sources out by .clang-format; `check-format`
# fails where one is not laid out so. Both where clang-format is installed.
find_program(VELT_CLANG_FORMAT NAMES clang-format clang-format-14)
if(VELT_CLANG_FORMAT)
  # Every folder's own sources, so that a new folder is checked too; not the build folders'.
  file(GLOB velt_format_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/*/*.cpp
    ${PROJECT_SOURCE_DIR}/*/*.h)
  list(FILTER velt_format_sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/build[^/]*/")
  add_custom_target(format COMMAND ${VELT_CLANG_FORMAT} -i --style=file ${velt_format_sources}
    COMMENT "Laying out the sources by .clang-format" VERBATIM)
  add_custom_target(check-format
    COMMAND ${VELT_CLANG_FORMAT} --dry-run --Werror --style=file ${velt_format_sources}
    COMMENT "Checking the sources' layout against .clang-format" VERBATIM)
endif()
