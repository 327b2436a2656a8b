#!/usr/bin/env bash
# The installed tool: `cmake --install` into a scratch prefix, and the Debian package unpacked
# into a scratch root with `dpkg -x`; each installed velt re-indents a copy of the example.
# The package must also pass lintian; where lintian is missing, that check is skipped and the
# script ends with status 125 (a skip for CTest) once everything else has passed.
#
#   install_and_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/velt-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "$*"
  exit 1
}

check_installed() {  # check_installed ROOT: ROOT/usr holds a working velt and its documents
  local root=$1
  [ -x "$root/usr/bin/velt" ] || fail "no $root/usr/bin/velt"
  for document in man/man1/velt.1.gz doc/velt/copyright doc/velt/changelog.gz; do
    [ -f "$root/usr/share/$document" ] || fail "no $document under $root/usr/share"
  done
  if [ -f "$source_dir/veltfmt.1" ]; then
    [ -f "$root/usr/share/man/man1/veltfmt.1.gz" ] || fail "no veltfmt.1.gz under $root"
  fi
  if [ -e "$root/usr/bin/veltfmt" ]; then
    [ -f "$root/usr/share/bash-completion/completions/veltfmt" ] ||
      fail "veltfmt without its bash completion under $root"
    for setup in nvim/veltfmt.lua vim/veltfmt.vim emacs/veltfmt.el helix/languages.toml \
      vscode/README.md; do
      cmp -s "$root/usr/share/velt/editors/$setup" "$source_dir/editors/$setup" ||
        fail "no editors/$setup under $root/usr/share/velt, or not as in the sources"
    done
  fi
  mkdir -p "$root/work"
  cp "$source_dir/examples/DEMO.BAS" "$root/work/DEMO.BAS"
  (cd "$root/work" && "$root/usr/bin/velt" DEMO >console)
  cmp "$root/work/DEMO.BAS" "$source_dir/tests/fixtures/DEMO.I2.BAS"
  printf 'XXXX\r\n ' | cmp - "$root/work/console"
}

check_pages_render() {  # check_pages_render ROOT: every installed manual page, without warnings
  local page warnings
  for page in "$1"/usr/share/man/man1/*.1.gz; do
    warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
  done
}

echo "== cmake --install"
cmake --install "$build" --prefix "$scratch/installed/usr" >/dev/null
check_installed "$scratch/installed"

echo "== the manual pages render without warnings"
check_pages_render "$scratch/installed"

# check_depends_on_linked PACKAGE ROOT: the package's Depends names the Debian package of every
# library that its programs, unpacked in ROOT, link (as the system's records have it).
check_depends_on_linked() {
  local depends program library path owner
  depends=" $(dpkg-deb --field "$1" Depends | tr -d ',') "
  for program in "$2"/usr/bin/*; do
    for library in $(objdump -p "$program" | awk '$1 == "NEEDED" { print $2 }'); do
      path=$(ldd "$program" | awk -v name="$library" '$1 == name && $3 ~ /^\// { print $3 }
        $1 ~ "/" name "$" { print $1 }' | head -1)
      [ -n "$path" ] || fail "${program##*/} links $library, which ldd does not find"
      owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null) ||
        fail "no Debian package holds $path, which ${program##*/} links"
      owner=${owner%%:*}
      [[ $depends == *" $owner "* ]] ||
        fail "${program##*/} links $library of $owner, which Depends ($depends) does not name"
    done
  done
}

echo "== the Debian package"
(cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
package=$(ls "$scratch"/package/velt_*.deb)
dpkg-deb --field "$package" Package Version Depends Suggests Maintainer
dpkg -x "$package" "$scratch/root"
check_installed "$scratch/root"
if command -v objdump >/dev/null && command -v ldd >/dev/null; then
  check_depends_on_linked "$package" "$scratch/root"
  echo "the package depends on every library its programs link"
fi
version=$(dpkg-deb --field "$package" Version)
latest=$(gzip -dc "$scratch/root/usr/share/doc/velt/changelog.gz" |
  sed -n '1s/^velt (\([^)]*\)).*/\1/p')
[ "$latest" = "$version" ] || fail "the changelog's latest entry is $latest, the package $version"
echo "installed and packaged velt both re-indent the example"

echo "== lintian"
if ! command -v lintian >/dev/null; then
  echo "lintian is not installed: the lintian check is skipped"
  exit 125
fi
lintian --fail-on error,warning "$package"
echo "lintian finds no error or warning"
