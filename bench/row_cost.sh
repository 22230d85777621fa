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
[ -n "${KEEP:-}" ] && echo "callgrind output kept in $tmp" || trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
printf '0.3,1.5\n' >in
env -i PATH="$PATH" LC_ALL=C valgrind --tool=callgrind --callgrind-out-file=cg.out \
  "$build/quelmarin" <in >out 2>/dev/null
callgrind_annotate --auto=yes --show-percs=no --inclusive=yes cg.out >ann 2>/dev/null
callgrind_annotate --inclusive=yes --show-percs=no cg.out >incl 2>/dev/null
callgrind_annotate --inclusive=no --show-percs=no cg.out >self 2>/dev/null

num() { tr -d , <<<"$1"; }
# Inclusive cost of a function, from the whole-program table.
incl() { num "$(grep -E "^ *[0-9,]+ +[^ ]*:$1( |\()" incl | head -1 | awk '{print $1}')"; }
# The calls made from the row loop of the main routine (1,000 times each).
rows=$(awk '/Auto-annotated source: .*main_routine.cpp/{p=1;next} /Auto-annotated source/{p=0}
            p && /=>.*(st_write|transfer_real|st_write_done)\(.*\(1,000x\)/ {gsub(",","",$1); s+=$1}
            END {print s}' ann)
fields=$(awk '/Auto-annotated source: .*format_walk.cpp/{p=1;next} /Auto-annotated source/{p=0}
              p && /=>.*write_e\(.*\(4,000x\)/ {gsub(",","",$1); s+=$1} END {print s+0}' ann)
buffering=$(awk '/Auto-annotated source: .*stream.h/{p=1;next} /Auto-annotated source/{p=0}
                 p && /=>.*buf_write\(/ {gsub(",","",$1); s+=$1} END {print s+0}' ann)
total=$(num "$(grep 'PROGRAM TOTALS' incl | awk '{print $1}')")
main=$(incl main)
model=$(incl spectrum_row)
echo "instructions, whole process: $total"
echo "start-up and loading (outside main): $((total - main))"
echo "model (spectrum_row): $model"
echo "row statements: $rows"
echo "  their fields (write_e): $fields"
echo "  buffering and system calls (buf_write): $buffering"
echo "machinery per row: $(( (rows - fields - buffering) / 1000 ))"
