#!/usr/bin/env bash
# Where one run's instructions go, by callgrind (deterministic), and what one
# table row costs outside its digits. Builds the programs with -g into
# build-bench-g/ (same -O2). The definitions, all from callgrind's inclusive
# costs (a function's instructions and those of everything it calls):
#   digits      the digits stage (digits.h, digits.cpp): its own lines and
#               their calls into the conversions, each counted once
#   model       spectrum_row and equilibrium_temperatures
#   row         the 1000 row statements as the main routine calls them, over
#               1000: begin (st_write), four items (transfer_real), end
#               (st_write_done, the record handed to the stream included)
#   row digits  the digits of the rows' 4000 numbers: the digits of every
#               number less those of the four free-form ones, counted in a
#               second run that collects inside list_formatted_write alone
#   per row, outside the digits and the model: row - row digits.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build-bench-g}
QUIET=1 "$top/tools/build.sh" "$build" programs off --preset=default -DCMAKE_CXX_FLAGS=-g
command -v valgrind >/dev/null || { echo "row_cost.sh: valgrind is needed" >&2; exit 2; }
tmp=$(mktemp -d)
if [ -n "${KEEP:-}" ]; then echo "callgrind output kept in $tmp"; else trap 'rm -rf "$tmp"' EXIT; fi
cd "$tmp"
printf '0.3,1.5\n' >in
env -i PATH="$PATH" LC_ALL=C valgrind --tool=callgrind --callgrind-out-file=cg.out \
  "$build/quelmarin" <in >out 2>/dev/null
# Every function, however small (the default leaves out the last 1 %).
env -i PATH="$PATH" LC_ALL=C valgrind --tool=callgrind --callgrind-out-file=free.out \
  --collect-atstart=no '--toggle-collect=list_formatted_write*' "$build/quelmarin" <in >/dev/null 2>&1
# Every function, however small (the default leaves out the last 1 %).
annotate() { callgrind_annotate --show-percs=no --inclusive=yes --threshold=100 "$@" 2>/dev/null; }
annotate --auto=yes cg.out >ann
annotate cg.out >incl
annotate --auto=yes free.out >free

num() { tr -d , <<<"$1"; }
# The inclusive cost of a function (FILE:NAME with FILE a pattern), from the
# whole-program table; 0 for a function folded into its callers. A line
# that names the program ([...quelmarin]) is the function's whole; one
# without is the part of it that lines of FILE, inlined, make up.
incl() {
  local v
  v=$(num "$(grep -E "^ *[0-9,]+ +[^ ]*$1( |\().*\]$" incl | head -1 | awk '{print $1}')")
  echo "${v:-0}"
}
incl_lines() {
  local v
  v=$(num "$(grep -E "^ *[0-9,]+ +[^ ]*$1( |\()" incl | grep -v '\]$' | head -1 | awk '{print $1}')")
  echo "${v:-0}"
}
# The cost of the lines of the sources whose path matches $1 (anchored at
# its end), and of their calls into other sources: a call from one of those
# sources into another is not counted, as its callee's lines are.
lines_of() {
  awk -v pat="$1" '
    /Auto-annotated source:/ { p = ($NF ~ pat); next }
    !p || !/^ *[0-9][0-9,]* / { next }
    { v = $1; gsub(",", "", v) }
    /=>/ { callee = $3; sub(/:.*/, "", callee); if (callee !~ pat) s += v; next }
    { s += v }
    END { print s + 0 }' "${2:-ann}"
}
# The calls from the lines of the source matching $1 to the function named
# $2, called COUNT times ($3, as callgrind writes it: 1,000x): their cost.
calls() {
  awk -v src="$1" -v fn="$2" -v count="($3)" '
    /Auto-annotated source:/ { p = ($NF ~ src); next }
    p && /=>/ && index($0, count) && $3 ~ ("[:]" fn "\\(") { v = $1; gsub(",", "", v); s += v }
    END { print s + 0 }' ann
}
total=$(num "$(grep 'PROGRAM TOTALS' incl | awk '{print $1}')")
main=$(incl '/main\.cpp:main')
model=$(( $(incl 'thermal\.cpp:spectrum_row') + $(incl 'thermal\.cpp:equilibrium_temperatures') ))
digits_pat='/src/io/digits\.(h|cpp)$'
digits=$(lines_of "$digits_pat")
row_digits=$((digits - $(lines_of "$digits_pat" free)))
begin=$(calls 'main_routine\.cpp$' st_write 1,000x)
items=$(calls 'main_routine\.cpp$' transfer_real 1,000x)
end=$(calls 'main_routine\.cpp$' st_write_done 1,000x)
row=$((begin + items + end))
pct() { awk -v a="$1" -v t="$total" 'BEGIN { printf "%5.1f %%", 100 * a / t }'; }
echo "instructions, whole process: $total"
printf '  %-34s %9d  %s\n' "start-up and loading" $((total - main)) "$(pct $((total - main)))" \
  "model" "$model" "$(pct "$model")" \
  "digits of the 4004 numbers" "$digits" "$(pct "$digits")" \
  "everything else inside main" $((main - model - digits)) "$(pct $((main - model - digits)))"
echo "one row: $((row / 1000)), of which the digits of its 4 numbers $((row_digits / 1000))"
echo "per row, outside the digits and the model: $(((row - row_digits) / 1000))"
printf '  %-34s %5d\n' "begin (st_write)" $((begin / 1000)) \
  "4 items, less their digits" $(((items - row_digits) / 1000)) \
  "end (st_write_done)" $((end / 1000))
