#!/usr/bin/env bash
# web.sh: the page, build-web/quelmarin.html and the two programs it loads,
# quelmarin.js and quelmarin-plot.js, each emscripten's script with its
# WebAssembly after it in base64 (the factory's `wasm`), which the page
# compiles once and instantiates afresh for every run: a script works from
# disk, where a .wasm beside it could not be fetched. The build's log is
# build-web/emscripten.log; the emscripten build tree is build-emscripten/.
# Needs Debian's emscripten (make deps-web installs it).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v emcc >/dev/null || { tools/deps.sh --check page; exit 1; }
# emcc's optimizer needs acorn, which Debian keeps in its own node modules,
# whatever node is on the PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
tree=build-emscripten  # the web preset's folder
mkdir -p build-web
log=build-web/emscripten.log
: >"$log"
if [ ! -f "$tree/CMakeCache.txt" ]; then
  emcmake cmake -S . --preset=web >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
fi
cmake --build "$tree" -j "${JOBS:-2}" --target quelmarin quelmarin-plot >>"$log" 2>&1 ||
  { cat "$log" >&2; exit 1; }
# The page and what it loads, and nothing else but the log.
page=(build-web/quelmarin.html build-web/quelmarin.js build-web/quelmarin-plot.js)
find build-web -mindepth 1 -maxdepth 1 ! -path "$log" -exec rm -rf {} +
cp src/web/quelmarin.html build-web/
for p in quelmarin:Quelmarin quelmarin-plot:QuelmarinPlot; do
  name=${p%%:*} factory=${p#*:}
  { cat "$tree/$name.js"; printf '\n%s.wasm = "' "$factory"; base64 -w0 "$tree/$name.wasm"; printf '";\n'; } \
    >"build-web/$name.js"
done
echo "build-web/quelmarin.html ($(du -cb "${page[@]}" | tail -1 | cut -f1) bytes with what it loads; log in $log)"
