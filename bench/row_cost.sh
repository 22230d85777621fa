#!/usr/bin/env bash
# Where one run's instructions go, by callgrind (deterministic), and the
# statement machinery of one table row: the inclusive cost of the 1000 row
# statements (st_write, four transfer_real, st_write_done) less their four
# fields (write_e) and the stream's buffering and system calls (swrite),
# over 1000. Builds the programs with -g into build-bench-g/ (same -O2).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build-bench-g}
QUIET=1 "$top/tools/build.sh" "$build" programs off -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g
command -v valgrind >/dev/null || { echo "row_cost.sh: valgrind is needed" >&2; exit 2; }
tmp=$(mktemp -d)
if [ -n "${KEEP:-}" ]; then echo "callgrind output kept in $tmp"; else trap 'rm -rf "$tmp"' EXIT; fi
cd "$tmp"
printf '0.3,1.5\n' >in
env -i PATH="$PATH" LC_ALL=C valgrind --tool=callgrind --callgrind-out-file=cg.out \
  "$build/quelmarin" <in >out 2>/dev/null
callgrind_annotate --auto=yes --show-percs=no --inclusive=yes cg.out >ann 2>/dev/null
callgrind_annotate --inclusive=yes --show-percs=no cg.out >incl 2>/dev/null
callgrind_annotate --inclusive=no --show-percs=no cg.out >self 2>/dev/null

num() { tr -d , <<<"$1"; }
# Inclusive cost of a function, from the whole-program table.
incl() {
  local v
  v=$(num "$(grep -E "^ *[0-9,]+ +[^ ]*:$1( |\()" incl | head -1 | awk '{print $1}')")
  echo "${v:-0}"  # 0 for a function folded into its caller
}
# Self cost of the lines of the sources matching $1, and of their calls
# into sources not matching it.
lines_of() {
  awk -v pat="$1" '
    /Auto-annotated source:/ { p = ($0 ~ pat); next }
    !p || !/^ *[0-9][0-9,]* / { next }
    { v = $1; gsub(",", "", v) }
    /=>/ { if ($0 !~ pat) s += v; next }
    { s += v }
    END { print s + 0 }' ann
}
# Calls into the sources matching $1 from elsewhere.
calls_into() {
  awk -v pat="$1" '
    /Auto-annotated source:/ { p = ($0 !~ pat); next }
    p && /=>/ && $0 ~ pat { v = $1; gsub(",", "", v); s += v }
    END { print s + 0 }' ann
}
# The calls made from the row loop of the main routine (1,000 times each).
rows=$(awk '/Auto-annotated source: .*main_routine.cpp/{p=1;next} /Auto-annotated source/{p=0}
            p && /=>.*(st_write|transfer_real|st_write_done)\(.*\(1,000x\)/ {gsub(",","",$1); s+=$1}
            END {print s}' ann)
fields=$(awk '/Auto-annotated source: .*format_walk.cpp/{p=1;next} /Auto-annotated source/{p=0}
              p && /=>.*write_e\(.*\(4,000x\)/ {gsub(",","",$1); s+=$1} END {print s+0}' ann)
row_buffering=$(awk '/Auto-annotated source: .*stream.h/{p=1;next} /Auto-annotated source/{p=0}
                 p && /=>.*buf_write\(/ {gsub(",","",$1); s+=$1} END {print s+0}' ann)
total=$(num "$(grep 'PROGRAM TOTALS' incl | awk '{print $1}')")
main=$(incl main)
model=$(( $(incl spectrum_row) + $(incl equilibrium_temperatures) ))
digits=$(lines_of '/src/io/digits\.(h|cpp)$')
fields_all=$(incl write_float)
buffering=$(calls_into '/src/io/stream\.cpp')
machinery=$((main - model - fields_all - buffering))
pct() { awk -v a="$1" -v t="$total" 'BEGIN { printf "%5.1f %%", 100 * a / t }'; }
echo "instructions, whole process: $total"
printf '  %-34s %9d  %s\n' "start-up and loading" $((total - main)) "$(pct $((total - main)))" \
  "model" "$model" "$(pct "$model")" \
  "digits" "$digits" "$(pct "$digits")" \
  "field layout" $((fields_all - digits)) "$(pct $((fields_all - digits)))" \
  "statement machinery" "$machinery" "$(pct "$machinery")" \
  "buffering and system calls" "$buffering" "$(pct "$buffering")"
echo "row statements: $rows, of which fields $fields and buffering $row_buffering"
echo "machinery per row: $(( (rows - fields - row_buffering) / 1000 ))"
