#!/usr/bin/env bash
# quelmarin-sweep end to end: grids, ranges, pair lists and files of runs,
# each run's files against quelmarin run by hand, the table read back, the
# outputs whatever the number of runs at once, and everything refused
# before anything runs. Runs that fail are sweep_faults_test.sh's; earlier
# sweeps, --force, Ctrl-C and --resume, sweep_resume_test.sh's.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sweep_lib.sh"

# ---- A 3 x 4 grid: more than eight runs, their temperatures drawn ----------------
g=$(fresh grid)
sweep "$g" --albedo 0.1:0.5:0.2 --distance 0.39,1,5.2,30 -o grid
check "grid status" 0 "$(cat "$g.rc")"
check "grid stderr" "" "$(cat "$g.err")"
check "grid said" "12 of 12 runs done in grid/: grid/runs.csv, grid/runs.md, grid/sweep.svg" "$(cat "$g.out")"
names="a0.1_d0.39 a0.1_d1 a0.1_d5.2 a0.1_d30 a0.3_d0.39 a0.3_d1 a0.3_d5.2 a0.3_d30 a0.5_d0.39 a0.5_d1 a0.5_d5.2 a0.5_d30"
check "grid folders" ".quelmarin-sweep $(tr ' ' '\n' <<<"$names runs.csv runs.md sweep.svg" | sort | tr '\n' ' ' | sed 's/ $//')" \
  "$(listing "$g/grid")"
check "grid: one data file a run, in its folder" "$(for n in $names; do echo "./$n/quelmarin.dat"; done | sort)" \
  "$(cd "$g/grid" && find . -name quelmarin.dat | sort)"
for a in 0.1 0.3 0.5; do for d in 0.39 1 5.2 30; do same_as_by_hand grid "$g/grid/a${a}_d$d" "$a" "$d"; done; done
args=()
for n in $names; do a=${n#a}; a=${a%%_*}; args+=("$n:$a:${n#*_d}"); done
check "grid table read back" ok "$(cd "$g" && table_check grid , "${args[@]}" 2>&1)"
check "grid markdown rows" 14 "$(grep -c '^|' "$g/grid/runs.md")"
xmllint --noout "$g/grid/sweep.svg" && pass || fail "grid picture: not well-formed"
xmllint --xpath '//*[local-name()="text"]/text()' "$g/grid/sweep.svg" >"$g.text" 2>/dev/null
check "grid picture title" "Temperatura de equilibrio de 12 corridas" "$(head -1 "$g.text")"
check "grid picture panels" 2 "$(grep -c 'id="por-distancia"\|id="por-albedo"' "$g/grid/sweep.svg")"
for label in "albedo 0.1" "albedo 0.5" "distancia 0.39 UA" "distancia 30 UA" "distancia (UA)" "temperatura (K)"; do
  grep -qxF "$label" "$g.text" && pass || fail "grid picture: no '$label'"
done

# The same runs one at a time or eight at once: the same files, byte for byte.
for j in 1 8; do
  p=$(fresh "jobs$j")
  sweep "$p" --albedo 0.1:0.5:0.2 --distance 0.39,1,5.2,30 -j $j -o grid
  check "-j $j status" 0 "$(cat "$p.rc")"
done
if diff -r "$WORK/jobs1/grid" "$WORK/jobs8/grid" >"$WORK/jobs.diff" && diff -r "$g/grid" "$WORK/jobs8/grid" >>"$WORK/jobs.diff"; then
  pass
else
  fail "-j 1 and -j 8 differ: $(head -5 "$WORK/jobs.diff")"
fi

# The same grid by the Linux build: the same tables and picture, the
# folders' names with '/' on both.
if [ "$ON_WINDOWS" = 1 ]; then
  l=$(fresh linux_grid)
  (cd "$l" && "$LINUX_SWEEP" --albedo 0.1:0.5:0.2 --distance 0.39,1,5.2,30 -o grid >/dev/null 2>&1)
  for t in runs.csv runs.md sweep.svg; do check_file "grid $t as the Linux sweep's" "$l/grid/$t" "$g/grid/$t"; done
fi

# The sweep's own read calls, data files included, stay a few a run: it
# waits on its runs without spinning.
if [ "$ON_WINDOWS" = 1 ]; then
  not_run "read calls" "under wine strace counts wine's own calls, not the sweep's"
elif command -v strace >/dev/null; then
  k=$(fresh reads)
  (cd "$k" && strace -c -U calls -e trace=read,pread64,readv,preadv -o "$k.strace" \
     "$SWEEP" --albedo 0.1:0.5:0.1 --distance 1:4:1 -j 1 -o out >/dev/null 2>&1)
  reads=$(awk '$NF == "total" {print $1}' "$k.strace")
  check "read calls: at most 100 a run" 1 "$((reads <= 100 * 20))"
else
  not_run "read calls" "strace is not installed"
fi

# ---- Pairs with names, from a file --------------------------------------------------
f=$(fresh named)
cat >"$f/corridas.txt" <<'EOF'
# planets at their own albedos
0.75 0.72 venus
0.3  1    tierra   # the Earth
0.25 1.52 marte
EOF
sweep "$f" -f corridas.txt -o planetas --decimal-comma
check "named status" 0 "$(cat "$f.rc")"
check "named stderr" "" "$(cat "$f.err")"
check "named folders" ".quelmarin-sweep marte runs.csv runs.md sweep.svg tierra venus" "$(listing "$f/planetas")"
same_as_by_hand named "$f/planetas/venus" 0.75 0.72
check "named table read back" ok \
  "$(cd "$f" && table_check planetas ';' venus:0.75:0.72 tierra:0.3:1 marte:0.25:1.52 2>&1)"
xmllint --xpath '//*[local-name()="text"]/text()' "$f/planetas/sweep.svg" >"$f.text" 2>/dev/null
check "named overlay legend" "albedo 0.75, distancia 0.72 UA
albedo 0.3, distancia 1 UA
albedo 0.25, distancia 1.52 UA" "$(grep -E '^albedo' "$f.text")"
check "named overlay curves" 9 "$(grep -c '<g id="curva-[1-3]-[0-2]"' "$f/planetas/sweep.svg")"

# ---- Cells a spreadsheet would run or a page would take for markup -----------------
# "+1+1" is a distance a run reads as 10 and a spreadsheet, unguarded, as
# 1+1; a name typed "=1+1" the same. Both kept text in runs.csv, as typed
# in runs.md, where a name's '_' is not emphasis.
e=$(fresh cells)
printf '0.3 +1+1 =1+1\n0.3 10 _diez_\n' >"$e/corridas.txt"
sweep "$e" -f corridas.txt -o out
check "formula cells status" 0 "$(cat "$e.rc")"
same_as_by_hand cells "$e/out/=1+1" 0.3 +1+1
check "formula cells read back" ok "$(cd "$e" && python3 - 2>&1 <<'PY'
import csv
rows = list(csv.reader(open("out/runs.csv", encoding="utf-8", newline="")))
assert rows[1][:3] == ["'=1+1", "0.3", "'+1+1"] and rows[1][9:] == ["hecha", "out/=1+1"], rows[1]
assert rows[2][:3] == ["_diez_", "0.3", "10"] and rows[1][3:9] == rows[2][3:9], rows[2]
print("ok")
PY
)"
check "formula cells in markdown" "| =1+1 | 0.3 | +1+1 |
| \\_diez\\_ | 0.3 | 10 |" "$(grep -o '^| [^|]* | [^|]* | [^|]* |' "$e/out/runs.md" | sed 1d)"

# ---- Ranges run the values asked, in decimal ----------------------------------------
# The start's decimals where it has more than the step; never half a step
# or more past the stop (0.05:0.95:0.2 does not reach 1.05), a last value
# less than that past it included (0.3:1.15:0.3 reaches 1.2).
for c in "distance|0.25:2.25:0.5|0.25 0.75 1.25 1.75 2.25" "albedo|0:1:0.25|0.00 0.25 0.50 0.75 1.00" \
         "albedo|0.1:0.9:0.2|0.1 0.3 0.5 0.7 0.9" "albedo|0.05:0.95:0.2|0.05 0.25 0.45 0.65 0.85" \
         "distance|0.3:1.15:0.3|0.3 0.6 0.9 1.2"; do
  IFS='|' read -r what range values <<<"$c"
  d=$(fresh "range_$range")
  if [ "$what" = albedo ]; then
    sweep "$d" --albedo "$range" --distance 0.5 -o out
    column=2 name=a${values##* }_d0.5 input="${values##* } 0.5"
  else
    sweep "$d" --albedo 0.5 --distance "$range" -o out
    column=3 name=a0.5_d${values##* } input="0.5 ${values##* }"
  fi
  check "range $range status" 0 "$(cat "$d.rc")"
  check "range $range runs" "$values" \
    "$(sed -n '2,$p' "$d/out/runs.csv" | cut -d, -f$column | tr '\n' ' ' | sed 's/ $//')"
  h=$(by_hand "range$range" "$input")
  check_file "range $range: its last run as by hand" "$h/quelmarin.dat" "$d/out/$name/quelmarin.dat"
done
# A value a run reads as 0 is a number, and an albedo of 0: run as typed.
t=$(fresh tiny)
sweep "$t" 1e-400,1 -o out
check "1e-400 status" 0 "$(cat "$t.rc")"
same_as_by_hand tiny "$t/out/a1e-400_d1" 1e-400 1

# ---- Refused before anything runs ---------------------------------------------------
r=$(fresh refused)
printf '0.3 1.5 uno\n0,3 1,5 dos\n' >"$r/malas.txt"
refused() {  # refused NAME MESSAGE ARGS...
  local name=$1 message=$2; shift 2
  sweep "$r" "$@"
  check "$name status" 2 "$(cat "$r.rc")"
  check "$name message" "$message" "$(head -1 "$r.err")"
  check "$name: nothing made" "malas.txt" "$(listing "$r")"
}
pair_hint="(one comma between them; the decimal mark is a point)"
refused "bad line" "quelmarin-sweep: malas.txt: line 2: '0,3' is not a number (blanks between the values; the decimal mark is a point)" -f malas.txt -o out
refused "decimal commas" "quelmarin-sweep: '0,3,1,5' is not a pair ALBEDO,DISTANCE $pair_hint" 0.3,1 0,3,1,5 -o out
refused "grid of decimal commas" "quelmarin-sweep: --albedo '0,3': albedo '3' is not between 0 and 1 (commas separate the values; the decimal mark is a point)" --albedo 0,3 --distance 1,5 -o out
refused "albedo 1.5" "quelmarin-sweep: pair '1.5,1': albedo '1.5' is not between 0 and 1 $pair_hint" 0.3,1 1.5,1 -o out
refused "range past 1" "quelmarin-sweep: --albedo '0.5:1.5:0.5': albedo '1.5' is not between 0 and 1" --albedo 0.5:1.5:0.5 --distance 1 -o out
refused "distance 0" "quelmarin-sweep: --distance '0,1': distance '0' is not above 0 (commas separate the values; the decimal mark is a point)" --albedo 0.3 --distance 0,1 -o out
printf '0.3 1.5 uno\n0.3 0 sol\n' >"$WORK/sol.txt"
refused "distance 0 in a file" "quelmarin-sweep: $WORK/sol.txt: line 2: distance '0' is not above 0" -f "$WORK/sol.txt" -o out
refused "distance read as 0" "quelmarin-sweep: pair '0.3,1e-400': distance '1e-400' is not above 0 (a run reads it as 0) $pair_hint" 0.3,1e-400 -o out
refused "no number to a run" "quelmarin-sweep: pair '+-1,1': '+-1' is not a number $pair_hint" +-1,1 -o out
refused "bad range" "quelmarin-sweep: --albedo range '0.9:0.1:0.2': the start is past the stop" --albedo 0.9:0.1:0.2 --distance 1 -o out
refused "grid half" "quelmarin-sweep: --albedo needs --distance" --albedo 0.1,0.2 -o out
refused "one folder twice" "quelmarin-sweep: two runs would share the folder 'a0.3_d1.5'; give them names of their own" 0.3,1.5 0.1,1 0.3,1.5 -o out
printf '0.3 1.5 a\n0.3 2 A\n' >"$WORK/caso.txt"
refused "names of one case" "quelmarin-sweep: the runs 'a' and 'A' would share one folder on a disk that ignores case (Windows, macOS); give them names of their own" -f "$WORK/caso.txt" -o out
printf '0.3 1.5 CON\n' >"$WORK/reservado.txt"
refused "a device's name" "quelmarin-sweep: $WORK/reservado.txt: line 1: name 'CON' is a device's name on Windows, which no folder may have there" -f "$WORK/reservado.txt" -o out
printf '0.3 1.5 a\361o\n' >"$WORK/latin1.txt"
refused "a name not in UTF-8" "quelmarin-sweep: $WORK/latin1.txt: line 1: name 'a"$'\361'"o' is not UTF-8 text, which a folder name must be on Windows and macOS" -f "$WORK/latin1.txt" -o out
printf '0.3 1.5 %s\n' "$(printf 'n%.0s' $(seq 300))" >"$WORK/largo.txt"
refused "name too long" "quelmarin-sweep: $WORK/largo.txt: line 1: name 'nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn…' (300 characters) is longer than a folder's name can be (255 bytes)" -f "$WORK/largo.txt" -o out
printf '0.3 1.5 ../fuera\n' >"$WORK/fuera.txt"
refused "name outside" "quelmarin-sweep: $WORK/fuera.txt: line 1: name '../fuera' holds a path separator" -f "$WORK/fuera.txt" -o out
refused "no run" "quelmarin-sweep: no run: give pairs, a grid, a file of runs or --cuerpos" -o out
missing=$r/missing
[ "$ON_WINDOWS" = 1 ] && missing=Z:$r/missing  # made absolute by Windows
refused "no program" "quelmarin-sweep: $missing: No such file or directory (--program names the program)" --program missing 0.3,1.5 -o out
refused "jobs 0" "quelmarin-sweep: -j '0': a number of runs, 1 or more" -j 0 0.3,1.5 -o out
refused "force and resume" "quelmarin-sweep: --force and --resume go one without the other" --force --resume 0.3,1.5 -o out

# ---- Paths with blanks and names beyond ASCII ----------------------------------------
# The programs in a folder whose name holds blanks and an ñ, found beside
# the sweep or named by --program; the sweep's folder with blanks too. A
# run is started with no shell: on Windows its command line quoted by the
# Windows rules, every name there made UTF-16 from UTF-8.
b=$(fresh blanks)
progs="$b/programas del año"
mkdir "$progs" "$b/mis corridas"
if [ "$ON_WINDOWS" = 1 ]; then
  cp "$EXE_DIR/quelmarin.exe" "$EXE_DIR/quelmarin-sweep.exe" "$progs/"
  beside=("$WINE_RUN" "$progs/quelmarin-sweep.exe")
else
  cp "$(dirname "$PROG")/quelmarin" "$(dirname "$PROG")/quelmarin-sweep" "$progs/"
  beside=("$progs/quelmarin-sweep")
fi
# wine reads a Unix command line in the locale's character set.
export LC_ALL=C.UTF-8
(cd "$b" && "${beside[@]}" 0.3,1.5 0.1,5.2 -o "mis corridas/curso 1" >"$b.out" 2>"$b.err"; echo $? >"$b.rc")
check "blanks beside status" 0 "$(cat "$b.rc")"
check "blanks beside said" "2 of 2 runs done in mis corridas/curso 1/: mis corridas/curso 1/runs.csv, mis corridas/curso 1/runs.md, mis corridas/curso 1/sweep.svg" "$(cat "$b.out")"
same_as_by_hand blanks "$b/mis corridas/curso 1/a0.1_d5.2" 0.1 5.2
check "blanks beside table read back" ok \
  "$(cd "$b" && table_check "mis corridas/curso 1" , a0.3_d1.5:0.3:1.5 a0.1_d5.2:0.1:5.2 2>&1)"
sweep "$b" --program "$progs/quelmarin" 0.3,1.5 -o "con --program"
check "blanks --program status" 0 "$(cat "$b.rc")"
same_as_by_hand blanks "$b/con --program/a0.3_d1.5" 0.3 1.5
# Runs named in UTF-8 in a folder named so, as a file of runs names them.
u=$(fresh utf8)
printf '0.52 5.2 júpiter\n0.3 1 Tierra\n' >"$u/cuerpos.txt"
sweep "$u" -f cuerpos.txt -o órbitas
check "utf-8 names status" 0 "$(cat "$u.rc")"
check "utf-8 names stderr" "" "$(cat "$u.err")"
same_as_by_hand utf8 "$u/órbitas/júpiter" 0.52 5.2
check "utf-8 names table read back" ok "$(cd "$u" && table_check órbitas , júpiter:0.52:5.2 Tierra:0.3:1 2>&1)"
unset LC_ALL

# On a terminal, a progress line; elsewhere (above) none. A console of
# wine's may hold the program alone, as a double-clicked one: a terminal's
# Enter (CR) is typed until the program has gone.
if command -v script >/dev/null; then
  t=$(fresh terminal)
  (cd "$t" && { while printf '\r' 2>/dev/null; do sleep 0.5; done; } |
     script -qec "$SWEEP 0.3,1.5 0.1,1 -o out" /dev/null >"$t.out" 2>&1; echo $? >"$t.rc")
  check "terminal status" 0 "$(cat "$t.rc")"
  grep -q "2/2 runs" "$t.out" && pass || fail "terminal: no progress line: $(head -c 200 "$t.out")"
else
  not_run "progress line" "script (util-linux) is not installed"
fi

# ---- The guide's exercise: the planets' distances at one albedo --------------------
x=$(fresh readme)
sweep "$x" --albedo 0.3 --distance 0.39,0.72,1,1.52,5.2,9.54,19.2,30.1 -o planetas
check "readme status" 0 "$(cat "$x.rc")"
check_file "guide sweep picture" "$ROOT/docs/sweep.svg" "$x/planetas/sweep.svg"
sed -n '/^    | nombre | albedo | distancia (UA) | T rápido (K) | T lento (K) | Wien rápido | Wien lento | cruce rápido | cruce lento | estado/,/^$/p' \
  "$ROOT/docs/guia.md" | sed '$d;s/^    //' >"$WORK/readme.md"
check_file "guide sweep table" "$WORK/readme.md" "$x/planetas/runs.md"

finish
