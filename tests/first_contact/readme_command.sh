#!/usr/bin/env bash
# Prints one of the README's two commands under "Building and testing", as the README writes
# it, so that CI runs exactly what a newcomer copies: `build` (the first: install what the build
# needs, build, re-indent the example) or `test` (the second: install what the tests need too,
# build, run every test). Each must begin by installing its packages with apt-get, after
# reading the package lists: a fresh system has none.
#
#   readme_command.sh build|test README
set -euo pipefail
case ${1:-} in
  build) number=1 ;;
  test) number=2 ;;
  *)
    echo "usage: readme_command.sh build|test README" >&2
    exit 2
    ;;
esac
readme=$2

# The section's command lines: indented by four blanks, each on one line.
command=$(sed -n '/^## Building and testing$/,/^## /p' "$readme" |
  sed -n 's/^    \(sudo apt-get update \&\& sudo apt-get install .*\)$/\1/p' | sed -n "${number}p")
if [ -z "$command" ]; then
  echo "readme_command.sh: $readme has no $1 command under \"Building and testing\" that" \
    "begins with sudo apt-get update && sudo apt-get install" >&2
  exit 1
fi
printf '%s\n' "$command"
