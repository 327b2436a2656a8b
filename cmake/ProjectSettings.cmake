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
