#!/usr/bin/env bash
# The playground in headless Chromium: builds the page with emscripten (unless PAGE_DIR holds a
# built one), installs puppeteer-core from npm into a scratch directory, and runs
# playground_driver.js, which compares the page's results with the built veltfmt's.
#
#   run_playground_test.sh PATH/TO/veltfmt [PAGE_DIR] [--bench]
#
# Where emscripten, Chromium, Node.js or npm is missing, or npm cannot fetch puppeteer-core,
# the test says so and exits with 125, CTest's code for a skipped test. The screenshot goes to
# VELT_PLAYGROUND_SCREENSHOT (default: velt-playground-screenshot.png in the temporary folder,
# so that the checkout is left as it was).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
veltfmt=$(realpath "$1")
page=${2:-}
bench=()
if [ "${3:-}" = --bench ] || [ "$page" = --bench ]; then bench=(--bench); fi
[ "$page" = --bench ] && page=

skip() {
  echo "SKIPPED: $1"
  exit 125
}
command -v node >/dev/null || skip "no node"
command -v npm >/dev/null || skip "no npm"
chromium=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
[ -n "$chromium" ] || skip "no chromium"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velt-playground-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
if [ -z "$page" ] || [ ! -f "$page/velt_format.js" ]; then
  command -v em++ >/dev/null || skip "no em++ (emscripten)"
  page=$scratch/page
  bash "$root/playground/build.sh" "$page"
fi

# puppeteer-core 24 drives Chromium 120 and later.
puppeteer=${VELT_PUPPETEER_DIR:-}
if [ -z "$puppeteer" ]; then
  puppeteer=$scratch/puppeteer
  mkdir -p "$puppeteer"
  (cd "$puppeteer" && npm install --no-save --no-audit --no-fund --silent puppeteer-core@24) ||
    skip "npm could not install puppeteer-core"
fi

CHROMIUM=$chromium node "$here/playground_driver.js" "$puppeteer" "$page" "$veltfmt" \
  "$root/examples" "${VELT_PLAYGROUND_SCREENSHOT:-${TMPDIR:-/tmp}/velt-playground-screenshot.png}" "${bench[@]}"
