#!/usr/bin/env bash
# dist-windows.sh: dist/quelmarin-VERSION-win64.zip and -win32.zip from the
# Windows builds, each a folder quelmarin-VERSION-TARGET/ with both programs
# and LEEME.txt in CR LF text (Notepad's own line ends). Then each zip is
# unpacked into an empty folder and its programs run there under wine, when
# wine is at hand, on the worked example.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
version=$(sed -n 's/^project(quelmarin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p dist
for t in win64 win32; do
  name=quelmarin-$version-$t
  stage=build-$t/zip
  rm -rf "$stage"
  mkdir -p "$stage/$name"
  cp "build-$t/quelmarin.exe" "build-$t/quelmarin-plot.exe" "$stage/$name/"
  sed 's/$/\r/' docs/LEEME.txt >"$stage/$name/LEEME.txt"
  rm -f "dist/$name.zip"
  (cd "$stage" && cmake -E tar cf "$ROOT/dist/$name.zip" --format=zip "$name")
  echo "dist/$name.zip"
done

command -v wine >/dev/null || { echo "wine is missing: the zips were not tried"; exit 0; }
W=$(mktemp -d /tmp/quelmarin-zip.XXXXXX)
export WINEDEBUG=-all WINEPREFIX=$W/prefix HOME=$W WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
trap 'wineserver -k 2>/dev/null || true; rm -rf --one-file-system "$W"' EXIT
wineboot -i >/dev/null 2>&1
wineserver -w
mkdir "$W/linux"
(cd "$W/linux" && printf '0.3,1.5\n' | "$ROOT/build/quelmarin" >out && "$ROOT/build/quelmarin-plot" >plot.out)
fails=0
for t in win64 win32; do
  name=quelmarin-$version-$t
  mkdir "$W/$t"
  (cd "$W/$t" && cmake -E tar xf "$ROOT/dist/$name.zip")
  run=$W/$t/run
  mkdir "$run"
  (cd "$run" && printf '0.3,1.5\n' | wine "../$name/quelmarin.exe" >out && wine "../$name/quelmarin-plot.exe" >plot.out) ||
    { echo "$name: a program failed under wine"; fails=$((fails + 1)); continue; }
  for f in out quelmarin.dat plot.out quelmarin.svg; do
    cmp -s "$W/linux/$f" "$run/$f" || { echo "$name: $f differs from the Linux build's"; fails=$((fails + 1)); }
  done
  [ "$(head -c 2 <(tail -c 2 "$W/$t/$name/LEEME.txt") | od -An -c | tr -d ' ')" = '\r\n' ] ||
    { echo "$name: LEEME.txt does not end in CR LF"; fails=$((fails + 1)); }
  echo "$name: unpacked into an empty folder, both programs ran under wine with the Linux build's bytes"
done
[ "$fails" = 0 ]
