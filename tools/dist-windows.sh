#!/usr/bin/env bash
# dist-windows.sh: dist/quelmarin-VERSION-win64.zip and -win32.zip from the
# Windows builds, each a folder quelmarin-VERSION-TARGET/ with the three
# programs, stripped of their symbols and debug sections, and LEEME.txt in
# UTF-8 with a byte-order mark and CR LF (what Notepad reads as such on
# every Windows). Then each zip is unpacked into an empty folder, checked,
# and its programs run there under wine on the worked example and a sweep,
# against the Linux build's bytes. Without wine it fails at once, naming
# the packages; QUELMARIN_SKIP_WINE=1 makes and checks the zips, and says
# that their programs were not run. Where the kernel runs no 32-bit
# programs (tools/wine.sh), the 32-bit zip's programs are checked by their
# headers alone, and that is said.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
# shellcheck source=tools/wine.sh
. tools/wine.sh
try_zips=1
wine_ready "the zips' programs" || try_zips=0
version=$(sed -n 's/^project(quelmarin VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# What each zip holds beside LEEME.txt: the programs, and the files they
# come with, copied as they are: the catalogue of bodies, built into the
# programs too, for a teacher to copy, edit and hand back by --catalogo.
programs=(quelmarin quelmarin-plot quelmarin-sweep)
data_files=(data/cuerpos.csv)
arch() { case $1 in win64) echo x86_64 ;; win32) echo i686 ;; esac; }
mkdir -p dist
for t in win64 win32; do
  name=quelmarin-$version-$t
  stage=build-$t/zip
  rm -rf "$stage"
  mkdir -p "$stage/$name"
  for p in "${programs[@]}"; do
    "$(arch $t)-w64-mingw32-strip" --strip-all -o "$stage/$name/$p.exe" "build-$t/$p.exe"
  done
  for f in "${data_files[@]}"; do cp "$f" "$stage/$name/"; done
  { printf '\357\273\277'; sed 's/$/\r/' docs/LEEME.txt; } >"$stage/$name/LEEME.txt"
  rm -f "dist/$name.zip"
  (cd "$stage" && cmake -E tar cf "$ROOT/dist/$name.zip" --format=zip "$name")
  echo "dist/$name.zip"
done

fails=0
W=$(mktemp -d /tmp/quelmarin-zip.XXXXXX)
trap '[ -d "$W/prefix" ] && WINEPREFIX=$W/prefix wineserver -k 2>/dev/null; rm -rf --one-file-system "$W"' EXIT
# What a zip holds, unpacked: every program without debug sections, and
# LEEME.txt as Notepad reads it.
for t in win64 win32; do
  name=quelmarin-$version-$t
  mkdir "$W/$t"
  (cd "$W/$t" && cmake -E tar xf "$ROOT/dist/$name.zip")
  for p in "${programs[@]}"; do
    if "$(arch $t)-w64-mingw32-objdump" -h "$W/$t/$name/$p.exe" | grep -q '\.debug'; then
      echo "$name: $p.exe has debug sections"
      fails=$((fails + 1))
    fi
    why=$(pe_check "$t" "$W/$t/$name/$p.exe") || { echo "$name: $why"; fails=$((fails + 1)); }
  done
  python3 - "$W/$t/$name/LEEME.txt" <<'PY' || { echo "$name: LEEME.txt is not UTF-8 with a byte-order mark and CR LF"; fails=$((fails + 1)); }
import sys
raw = open(sys.argv[1], "rb").read()
text = raw.decode("utf-8-sig")
assert raw.startswith(b"\xef\xbb\xbf") and "á" in text and text.endswith("\r\n")
assert text.count("\n") == text.count("\r\n")
PY
done

[ "$try_zips" = 1 ] || exit "$((fails > 0))"
export WINEDEBUG=-all WINEPREFIX=$W/prefix HOME=$W WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
# By the 64-bit loader: Debian's wineboot starts it by `wine`, which may be
# the 32-bit loader the kernel refuses.
"$WINE64" wineboot -i >/dev/null 2>&1
wineserver -w
mkdir "$W/linux"
# shellcheck disable=SC2054 # the commas are the sweep's lists
sweep_args=(--albedo 0.1,0.3 --distance 1,5.2 -o sweep)
# The bodies from the catalogue beside the programs, and Mars's ladder.
# shellcheck disable=SC2054
bodies_args=(--cuerpos marte,titan --catalogo cuerpos.csv -o cuerpos)
(cd "$W/linux" && printf '0.3,1.5\n' | "$ROOT/build/quelmarin" >out && "$ROOT/build/quelmarin-plot" >plot.out &&
  "$ROOT/build/quelmarin-sweep" "${sweep_args[@]}" >sweep.out && cp "$ROOT/data/cuerpos.csv" . &&
  "$ROOT/build/quelmarin-sweep" "${bodies_args[@]}" >cuerpos.out &&
  "$ROOT/build/quelmarin-plot" --cuerpo marte cuerpos/marte/quelmarin.dat -o marte.svg >marte.out)
for t in win64 win32; do
  name=quelmarin-$version-$t
  wine=$(wine_for "$t")
  if [ -z "$wine" ]; then
    echo "$name: NOT RUN under wine: $WINE32_WHY: its programs are checked by their headers alone (QUELMARIN_REQUIRE_WIN32=1 makes this a failure)"
    continue
  fi
  run=$W/$t/run
  mkdir "$run"
  (cd "$run" && printf '0.3,1.5\n' | "$wine" "../$name/quelmarin.exe" >out && "$wine" "../$name/quelmarin-plot.exe" >plot.out &&
     "$wine" "../$name/quelmarin-sweep.exe" "${sweep_args[@]}" >sweep.out && cp "../$name/cuerpos.csv" . &&
     "$wine" "../$name/quelmarin-sweep.exe" "${bodies_args[@]}" >cuerpos.out &&
     "$wine" "../$name/quelmarin-plot.exe" --cuerpo marte cuerpos/marte/quelmarin.dat -o marte.svg >marte.out) ||
    { echo "$name: a program failed under wine"; fails=$((fails + 1)); continue; }
  for f in out quelmarin.dat plot.out quelmarin.svg sweep.out sweep/runs.csv sweep/runs.md sweep/sweep.svg \
    cuerpos.out cuerpos/runs.csv cuerpos/runs.md marte.out marte.svg; do
    cmp -s "$W/linux/$f" "$run/$f" || { echo "$name: $f differs from the Linux build's"; fails=$((fails + 1)); }
  done
  echo "$name: unpacked into an empty folder, the three programs ran under wine, bodies from its catalogue too, with the Linux build's bytes"
done
[ "$fails" = 0 ]
