#!/usr/bin/env bash
# docs.sh: the pictures and texts the student's guide (docs/guia.md) shows,
# made again by the programs of BUILD (default build/): docs/quelmarin.svg
# and the summary of the worked example, docs/comparacion.svg and the
# comparison of five planets, docs/sweep.svg and the sweep's runs.md,
# docs/cuerpos.svg and the bodies' runs.md. The tests check that the guide
# still holds what the programs make; run this after a change to what they
# write, then look at the difference.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
for p in quelmarin quelmarin-plot quelmarin-sweep; do
  [ -x "$build/$p" ] || { echo "docs.sh: $build/$p is missing (make build)" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# replace_block START_PATTERN FILE: the guide's indented block that begins
# with a line matching START_PATTERN (kept) gets FILE's lines, indented.
replace_block() {
  python3 - "$top/docs/guia.md" "$1" "$2" "$3" <<'PY'
import re, sys
readme, start, keep_first, content = sys.argv[1], sys.argv[2], sys.argv[3] == "keep", sys.argv[4]
lines = open(readme, encoding="utf-8").read().split("\n")
new = ["    " + l if l else "" for l in open(content, encoding="utf-8").read().rstrip("\n").split("\n")]
i = next(k for k, l in enumerate(lines) if re.match(start, l))
j = i
while j < len(lines) and lines[j] != "":
    j += 1
head = lines[: i + 1] if keep_first else lines[:i]
open(readme, "w", encoding="utf-8").write("\n".join(head + new + lines[j:]))
PY
}

# The worked example.
mkdir "$tmp/example"
(cd "$tmp/example" && printf '0.3,1.5\n' | "$build/quelmarin" >/dev/null &&
   "$build/quelmarin-plot" >"$tmp/summary")
cp "$tmp/example/quelmarin.svg" "$top/docs/quelmarin.svg"
replace_block '^    \$ make plot' keep "$tmp/summary"

# Five planets side by side.
mkdir -p "$tmp/several/runs"
set -- "0.75 0.72" "0.3 1" "0.25 1.52" "0.34 5.2" "0.34 9.54"
for p in venus tierra marte jupiter saturno; do
  mkdir "$tmp/$p"
  (cd "$tmp/$p" && printf '%s\n' "$1" | "$build/quelmarin" >/dev/null)
  cp "$tmp/$p/quelmarin.dat" "$tmp/several/runs/$p.dat"
  shift
done
(cd "$tmp/several" && "$build/quelmarin-plot" runs/venus.dat runs/tierra.dat runs/marte.dat \
   runs/jupiter.dat runs/saturno.dat >"$tmp/several.out")
cp "$tmp/several/runs/comparacion.svg" "$top/docs/comparacion.svg"
sed -n '/^comparación de/,$p' "$tmp/several.out" >"$tmp/comparison"
replace_block '^    comparación de 5 corridas' drop "$tmp/comparison"

# The planets' distances at one albedo.
(cd "$tmp" && "$build/quelmarin-sweep" --albedo 0.3 \
   --distance 0.39,0.72,1,1.52,5.2,9.54,19.2,30.1 -o planetas >/dev/null)
cp "$tmp/planetas/sweep.svg" "$top/docs/sweep.svg"
replace_block '^    \| nombre \| albedo \| .* \| cruce lento \| estado' drop "$tmp/planetas/runs.md"

# The Solar System's bodies, with the temperatures observed on them.
(cd "$tmp" && "$build/quelmarin-sweep" --cuerpos -o cuerpos >/dev/null)
cp "$tmp/cuerpos/sweep.svg" "$top/docs/cuerpos.svg"
replace_block '^    \| nombre \| albedo \| .* \| T observada' drop "$tmp/cuerpos/runs.md"
echo "docs.sh: docs/ and the guide's blocks made again; see git diff"
