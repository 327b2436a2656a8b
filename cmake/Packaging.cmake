# The Debian package: `cpack -G DEB` in the build directory gives velt_VERSION_ARCH.deb.
set(CPACK_PACKAGE_NAME velt)
set(CPACK_PACKAGE_VENDOR "the velt developers")
set(CPACK_PACKAGE_CONTACT "velt developers <velt@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "re-indents a Quick BASIC source file in place")
set(CPACK_PACKAGE_DESCRIPTION
  "velt re-indents every line of a Quick BASIC source file by the blocks it stands in, byte for
byte as the classic MS-DOS reformatter did, optionally with comment separator lines around SUB
and FUNCTION headers. The result replaces the source only once it is complete and synced.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
find_program(VELT_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VELT_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the libraries velt links, from the system's records
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()
include(CPack)
