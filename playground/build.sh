#!/usr/bin/env bash
# Builds the playground into OUTDIR: the rules library and the option table compiled to
# WebAssembly with emscripten, embedded in velt_format.js as a string the page turns into its
# worker (so the page works from file:// too), beside index.html, playground.css and
# playground.js.
set -euo pipefail
if [ "$#" -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=$1
mkdir -p "$out"
# Debian's emscripten finds its node modules (acorn) there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

sources=()
for source in "$root"/format/*.cpp; do
  case $source in *_test.cpp) ;; *) sources+=("$source") ;; esac
done
# The option table and its resolution, and the .editorconfig reader over the files of a folder
# the page was given.
for source in layout_options layout_resolution editor_config_file editor_config_lookup glob \
  given_editor_config_folders; do
  sources+=("$root/settings/$source.cpp")
done
em++ -std=c++20 -O2 -Wall -Wextra -Werror -I "$root" "${sources[@]}" "$here/velt_wasm.cpp" \
  -o "$scratch/module.js" -sSINGLE_FILE=1 -sMODULARIZE=1 -sEXPORT_ES6=0 \
  -sENVIRONMENT=web,worker -sEXPORT_NAME=VeltFormat -sALLOW_MEMORY_GROWTH=1 \
  -sEXPORTED_FUNCTIONS=_malloc,_free,_velt_format,_velt_text,_velt_text_length,_velt_warning_numbers,_velt_warning_message,_velt_edit_numbers,_velt_edit_count,_velt_folder_clear,_velt_folder_add,_velt_settings_report \
  -sEXPORTED_RUNTIME_METHODS=UTF8ToString

# The module as a string: a worker made from a Blob cannot load a file:// script.
python3 - "$scratch/module.js" "$out/velt_format.js" <<'PY'
import json, sys
source = open(sys.argv[1], encoding="utf-8").read()
with open(sys.argv[2], "w", encoding="utf-8") as out:
    out.write("// Built by playground/build.sh: the rules library as WebAssembly, for the worker.\n")
    out.write("var veltModuleSource = " + json.dumps(source) + ";\n")
PY
cp "$here/index.html" "$here/playground.css" "$here/playground.js" "$out/"
