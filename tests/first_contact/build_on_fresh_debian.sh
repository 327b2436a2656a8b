#!/usr/bin/env bash
# The README's build command as a newcomer meets it: in a fresh Debian 12 that debootstrap
# makes from Debian's own packages (minbase), with sudo and a user of its own added and nothing
# else, in a chroot, on a copy of the checkout's tracked files. The command must install what
# the build needs, build velt and veltfmt without their tests, and re-indent the example.
# Needs root, debootstrap and Debian's package archive; everything is removed on the way out.
#
#   build_on_fresh_debian.sh SOURCE_DIR [MIRROR]
set -euo pipefail
source_dir=$(realpath "$1")
mirror=${2:-http://deb.debian.org/debian}
command=$(bash "$source_dir/tests/first_contact/readme_command.sh" build "$source_dir/README.md")

fail() {
  echo "build_on_fresh_debian.sh: $*" >&2
  exit 1
}
[ "$(id -u)" = 0 ] || fail "needs root, for debootstrap and chroot"
command -v debootstrap >/dev/null || fail "needs debootstrap (apt-get install debootstrap)"

root=$(mktemp -d "${TMPDIR:-/tmp}/velt-fresh-debian.XXXXXX")
chmod 0755 "$root"  # the system's top folder, which its user must be able to pass
log=$root.log
cleanup() {
  if mountpoint -q "$root/proc"; then umount "$root/proc" || umount -l "$root/proc"; fi
  # Only what is this file system's own: never a host's folder that is still mounted inside.
  if mountpoint -q "$root/proc"; then
    echo "build_on_fresh_debian.sh: $root/proc is still mounted; $root is left" >&2
  else
    rm -rf --one-file-system "$root"
  fi
  rm -f "$log"
}
trap cleanup EXIT

echo "-- debootstrap --variant=minbase bookworm, from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1 ||
  { tail -n 20 "$log" >&2; fail "debootstrap failed"; }
mount -t proc proc "$root/proc"
# What an installed system has: its name in /etc/hosts (sudo looks it up) and a resolver.
printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "$(uname -n)" >"$root/etc/hosts"
cp /etc/resolv.conf "$root/etc/resolv.conf"

echo "-- sudo, and a user who may use it"
chroot "$root" apt-get install -y -qq sudo >"$log" 2>&1 ||
  { tail -n 20 "$log" >&2; fail "sudo could not be installed"; }
chroot "$root" useradd --create-home --shell /bin/bash newcomer
echo 'newcomer ALL=(ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/newcomer"
chmod 0440 "$root/etc/sudoers.d/newcomer"
checkout=$root/home/newcomer/velt
mkdir "$checkout"
git -C "$source_dir" ls-files -z | (cd "$source_dir" && tar --null -T - -cf -) |
  tar -xf - -C "$checkout"
chroot "$root" chown -R newcomer:newcomer /home/newcomer/velt

echo "-- the README's build command, as the user, in the checkout"
printf '%s\n' "$command"
shown=$root/home/newcomer/shown
# shellcheck disable=SC2016  # the command line is run by the user's shell, as typed
chroot --userspec=newcomer:newcomer "$root" /usr/bin/env -i HOME=/home/newcomer USER=newcomer \
  LOGNAME=newcomer PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
  bash -c 'cd ~/velt && eval "$1"' bash "$command" >"$shown" 2>"$log" ||
  { tail -n 20 "$shown" "$log" >&2; fail "the README's build command failed"; }

# It showed the re-indented copy, built both programs and no test.
result=$checkout/build/try/DEMO.BAS
[ -s "$result" ] || fail "no re-indented build/try/DEMO.BAS"
tail -c "$(stat -c %s "$result")" "$shown" | cmp -s - "$result" ||
  fail "the command did not end by showing build/try/DEMO.BAS"
! cmp -s "$result" "$checkout/examples/DEMO.BAS" || fail "the example was not re-indented"
cmp -s "$checkout/examples/DEMO.BAS" "$source_dir/examples/DEMO.BAS" ||
  fail "examples/DEMO.BAS itself was changed"
[ -x "$checkout/build/veltfmt/veltfmt" ] || fail "veltfmt was not built"
chroot "$root" /home/newcomer/velt/build/veltfmt/veltfmt --version >/dev/null ||
  fail "the built veltfmt does not run"
tests=$(find "$checkout/build" -name '*_tests' -type f | head -3)
[ -z "$tests" ] || fail "tests were built: $tests"
echo "the README's build command installs, builds and re-indents in a fresh Debian 12"
