#!/usr/bin/env bash
# The installed tool: `cmake --install` into a scratch prefix, and the Debian package unpacked
# into a scratch root with `dpkg -x`; each installed velt re-indents a copy of the example.
#
#   install_and_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velt-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

check_installed() {  # check_installed ROOT: ROOT/usr holds a working velt and its manual page
  local root=$1
  [ -x "$root/usr/bin/velt" ] || { echo "no $root/usr/bin/velt"; exit 1; }
  [ -f "$root/usr/share/man/man1/velt.1" ] || { echo "no manual page under $root"; exit 1; }
  mkdir -p "$root/work"
  cp "$source_dir/examples/DEMO.BAS" "$root/work/DEMO.BAS"
  (cd "$root/work" && "$root/usr/bin/velt" DEMO >console)
  cmp "$root/work/DEMO.BAS" "$source_dir/tests/fixtures/DEMO.I2.BAS"
  printf 'XXXX\r\n ' | cmp - "$root/work/console"
}

echo "== cmake --install"
cmake --install "$build" --prefix "$scratch/installed/usr" >/dev/null
check_installed "$scratch/installed"

echo "== the manual page renders without warnings"
warnings=$(groff -man -Tutf8 -ww "$scratch/installed/usr/share/man/man1/velt.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }

echo "== the Debian package"
(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
package=$(ls "$scratch"/package/velt_*.deb)
dpkg-deb --field "$package" Package Version Depends
dpkg -x "$package" "$scratch/root"
check_installed "$scratch/root"
echo "installed and packaged velt both re-indent the example"
