#!/usr/bin/env bash
# windows_math.sh [N]: the Windows builds under wine beside the Linux build,
# over N inputs (default 520) spread over what a course uses: albedo 0 to 1,
# distance 0.3 to 50 AU, and the edges. The math libraries' exp and pow may
# differ in the last bit; this counts the inputs whose temperature line
# differs and the data-file rows that differ, for each .exe. Needs make
# windows and wine (with wine32 for the 32-bit build).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
n=${1:-520}
linux=$top/build/quelmarin
[ -x "$linux" ] || make -C "$top" -s programs >/dev/null
tmp=$(mktemp -d)
export WINEPREFIX=$tmp/prefix WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; rm -rf "$tmp"' EXIT
wineboot -i >/dev/null 2>&1 || true

# The inputs: a grid of albedo by distance (distance spaced evenly in its
# logarithm), then the edges.
awk -v n="$n" 'BEGIN {
  edges = 20; g = n - edges; na = int(sqrt(g)); if (na < 2) na = 2; nd = int(g / na)
  for (i = 0; i < na; i++)
    for (j = 0; j < nd; j++)
      printf "%.6g %.6g\n", i / (na - 1), 0.3 * exp(log(50 / 0.3) * j / (nd - 1))
  split("0 0.3|1 1.5|0 1|0.999999 1|1e-12 1|0.5 0.3|0.5 50|0.3 1e-3|0.3 1e3|0.3 0.387|0.3 0.723|0.306 1|0.25 1.524|0.343 5.203|0.342 9.537|0.3 19.19|0.29 30.07|0.5 39.5|0.1 0.31|0.9 49.9", e, "|")
  for (k = 1; k <= edges; k++) print e[k]
}' >"$tmp/inputs"
count=$(wc -l <"$tmp/inputs")

for arch in win64 win32; do
  exe=$top/build-$arch/quelmarin.exe
  [ -f "$exe" ] || { echo "$arch: no $exe (make windows)" >&2; continue; }
  temps=0 rows=0 files=0 other=0
  while read -r a d; do
    for side in linux win; do
      rm -rf "${tmp:?}/$side" && mkdir "$tmp/$side"
      if [ $side = linux ]; then
        (cd "$tmp/$side" && printf '%s %s\n' "$a" "$d" | "$linux" >out 2>err) || true
      else
        (cd "$tmp/$side" && printf '%s %s\n' "$a" "$d" | wine "$exe" >out 2>err) || true
      fi
    done
    if ! cmp -s "$tmp/linux/out" "$tmp/win/out"; then
      # Only the temperature record may differ; anything else is a fault.
      if diff <(sed 9d "$tmp/linux/out") <(sed 9d "$tmp/win/out") >/dev/null; then
        temps=$((temps + 1))
      else
        other=$((other + 1))
      fi
    fi
    if ! cmp -s "$tmp/linux/quelmarin.dat" "$tmp/win/quelmarin.dat"; then
      files=$((files + 1))
      rows=$((rows + $(diff <(sed 1,3d "$tmp/linux/quelmarin.dat") <(sed 1,3d "$tmp/win/quelmarin.dat") |
                       grep -c '^<' || true)))
    fi
  done <"$tmp/inputs"
  echo "$arch: $count inputs; temperature line differs for $temps; data file differs for $files" \
       "($rows rows of $((count * 1000))); other console differences: $other"
done
