# The Debian package: `cpack -G DEB` in the build directory gives velt_VERSION_ARCH.deb.
# What goes in it is what cmake/Install.cmake installs, with the programs stripped.
set(CPACK_PACKAGE_NAME velt)
set(CPACK_PACKAGE_VENDOR "the velt developers")
set(CPACK_PACKAGE_CONTACT "${VELT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "re-indent Quick BASIC source files by their blocks")
# Lines of at most 78 characters: CPack puts a blank before each, and Debian's limit is 80.
set(CPACK_PACKAGE_DESCRIPTION
"velt re-indents a Quick BASIC source file in place: every line is set behind
as many blanks as the blocks it stands in call for (FOR, WHILE, DO, block IF,
SELECT CASE, TYPE, DEF FN), two per level or 0 to 9 with the option /I:n, and
with /S every SUB and FUNCTION header is framed by comment lines of dashes.

velt keeps to the DOS text format and the DOS rules, byte for byte: lines end
in CR LF, Ctrl-Z ends the data, a line holds at most 255 bytes, a name is read
as on DOS (letter case ignored, eight characters, backslashes between
directories), options start with a slash, and the result begins with an
empty line and has no final line end. The source is replaced only once the
result is complete and synced to the disk.")
if(TARGET veltfmt)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "

veltfmt formats files as they are, for today's editors and CI: it keeps each
file's own line ends and bytes, reads statements rather than line prefixes,
and has GNU-style options, standard input and output, --check and --diff.")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS dos2unix)  # unix2dos, for source files with Unix line ends
set(CPACK_STRIP_FILES ON)  # the package only; `cmake --install` keeps the build's symbols
# The package depends on what its programs link: dpkg-shlibdeps (dpkg-dev) reads it from the
# system's records. Without it, what the build links is stated: the C library, at least the
# version built against, and, unless GCC links them in, the C++ library and its support.
find_program(VELT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VELT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE velt_libc
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REGEX MATCH "[0-9]+\\.[0-9]+" velt_libc_version "${velt_libc}")
  if(velt_libc_version)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${velt_libc_version})")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR VELT_SANITIZE OR VELT_FUZZ)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libstdc++6, libgcc-s1")
  endif()
endif()
include(CPack)
