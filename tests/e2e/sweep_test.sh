#!/usr/bin/env bash
# quelmarin-sweep end to end: grids, pair lists and files of runs, each
# run's files against quelmarin run by hand, the table read back, the
# outputs whatever the number of runs at once, and the failures: a bad
# line refused before anything runs, a folder that takes no file, a run
# that fails among others, an earlier sweep, Ctrl-C.
. "$(dirname "$0")/lib.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
for tool in xmllint python3; do
  command -v $tool >/dev/null || { echo "FAIL: $tool missing (make deps installs it)" >&2; exit 1; }
done
# The programs out of the checkout, which may lie under a folder only root
# can enter: the unprivileged user runs them too.
BIN=$WORK/bin
mkdir -p "$BIN" && chmod 755 "$BIN"
cp "$PROG" "$(dirname "$PROG")/quelmarin-sweep" "$BIN/"
SWEEP=$BIN/quelmarin-sweep
Q=$BIN/quelmarin

# sweep DIR ARGS...: the sweep in DIR; DIR.out, DIR.err, DIR.rc.
sweep() {
  local d=$1; shift
  (cd "$d" && "$SWEEP" "$@" >"$d.out" 2>"$d.err"; echo $? >"$d.rc")
}
# by_hand NAME INPUT: quelmarin run in a fresh folder with INPUT, as a student would.
by_hand() {
  local h; h=$(fresh "hand_$1")
  (cd "$h" && printf '%s\n' "$2" | "$Q" >console 2>errors)
  echo "$h"
}
# Each run's data file and console are what quelmarin writes by hand.
same_as_by_hand() {  # same_as_by_hand LABEL FOLDER ALBEDO DISTANCE
  local h; h=$(by_hand "$(basename "$2")" "$3 $4")
  check_file "$1 $(basename "$2"): data file" "$h/quelmarin.dat" "$2/quelmarin.dat"
  check_file "$1 $(basename "$2"): console" "$h/console" "$2/consola.txt"
}
# The table read back with a CSV reader: names, values as given, the
# temperatures of each data file, Wien's b/T, the folders.
table_check() {  # table_check OUT SEPARATOR NAME:ALBEDO:DISTANCE...
  python3 - "$@" <<'PY'
import csv, math, sys
out, sep, runs = sys.argv[1], sys.argv[2], [r.split(":") for r in sys.argv[3:]]
lines = list(csv.reader(open(out + "/runs.csv", encoding="utf-8", newline=""), delimiter=sep))
assert lines[0][0] == "nombre" and lines[0][-1] == "carpeta" and len(lines[0]) == 10, lines[0]
assert len(lines) == 1 + len(runs), (len(lines), len(runs))
num = (lambda f: float(f.replace(",", "."))) if sep == ";" else float
b = 0.014387686603333909 / 4.965114231744276
for row, (name, a, d) in zip(lines[1:], runs):
    assert row[:3] == [name, a.replace(".", ",") if sep == ";" else a,
                       d.replace(".", ",") if sep == ";" else d], row
    assert row[9] == out + "/" + name, row
    temps = [float(t) for t in open(row[9] + "/quelmarin.dat", encoding="latin-1").read().splitlines()[1].split()]
    assert [num(row[3]), num(row[4])] == temps, (row, temps)
    if math.isfinite(temps[0]):
        assert all(math.isclose(num(row[5 + k]), b / temps[k], rel_tol=1e-9) for k in range(2)), row
        assert 0 < num(row[8]) < num(row[7]), row
    else:
        assert row[5:9] == ["", "", "", ""], row
print("ok")
PY
}

# ---- A 3 x 4 grid: more than eight runs, their temperatures drawn ----------------
g=$(fresh grid)
sweep "$g" --albedo 0.1:0.5:0.2 --distance 0.39,1,5.2,30 -o grid
check "grid status" 0 "$(cat "$g.rc")"
check "grid stderr" "" "$(cat "$g.err")"
check "grid said" "12 of 12 runs done in grid/: grid/runs.csv, grid/runs.md, grid/sweep.svg" "$(cat "$g.out")"
names="a0.1_d0.39 a0.1_d1 a0.1_d5.2 a0.1_d30 a0.3_d0.39 a0.3_d1 a0.3_d5.2 a0.3_d30 a0.5_d0.39 a0.5_d1 a0.5_d5.2 a0.5_d30"
check "grid folders" ".quelmarin-sweep $(tr ' ' '\n' <<<"$names runs.csv runs.md sweep.svg" | sort | tr '\n' ' ' | sed 's/ $//')" \
  "$(cd "$g/grid" && ls -A | sort | tr '\n' ' ' | sed 's/ $//')"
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

# ---- Pairs with names, from a file; distance 0 among them ------------------------
f=$(fresh named)
cat >"$f/corridas.txt" <<'EOF'
# planets at their own albedos
0.75 0.72 venus
0.3  1    tierra   # the Earth
0.25 1.52 marte
0.3 0 sol
EOF
sweep "$f" -f corridas.txt -o planetas --decimal-comma
check "named status" 0 "$(cat "$f.rc")"
check "named stderr" "" "$(cat "$f.err")"
check "named folders" ".quelmarin-sweep marte runs.csv runs.md sol sweep.svg tierra venus" \
  "$(cd "$f/planetas" && ls -A | sort | tr '\n' ' ' | sed 's/ $//')"
same_as_by_hand named "$f/planetas/venus" 0.75 0.72
same_as_by_hand named "$f/planetas/sol" 0.3 0
check "named table read back" ok \
  "$(cd "$f" && table_check planetas ';' venus:0.75:0.72 tierra:0.3:1 marte:0.25:1.52 sol:0.3:0 2>&1)"
# Distance 0: infinite temperatures, no Wien peak or crossing, no curve.
check "distance 0 row" "| sol | 0.3 | 0 | +Infinity | +Infinity | — | — | — | — | planetas/sol |" \
  "$(grep '^| sol ' "$f/planetas/runs.md")"
xmllint --xpath '//*[local-name()="text"]/text()' "$f/planetas/sweep.svg" >"$f.text" 2>/dev/null
check "named overlay legend" "albedo 0.75, distancia 0.72 UA
albedo 0.3, distancia 1 UA
albedo 0.25, distancia 1.52 UA
sol (sin albedo ni distancia)
sin curva: reflejada, rápido, lento" \
  "$(grep -E '^(albedo|sol|sin curva)' "$f.text")"
check "named overlay curves" 12 "$(grep -c '<g id="curva-[1-4]-[0-2]"' "$f/planetas/sweep.svg")"

# ---- Refused before anything runs ---------------------------------------------------
r=$(fresh refused)
printf '0.3 1.5 uno\n0,3 1,5 dos\n' >"$r/malas.txt"
refused() {  # refused NAME MESSAGE ARGS...
  local name=$1 message=$2; shift 2
  sweep "$r" "$@"
  check "$name status" 2 "$(cat "$r.rc")"
  check "$name message" "$message" "$(head -1 "$r.err")"
  check "$name: nothing made" "malas.txt" "$(cd "$r" && ls -A | tr '\n' ' ' | sed 's/ $//')"
}
refused "bad line" "quelmarin-sweep: malas.txt: line 2: '0,3' is not a number" -f malas.txt -o out
refused "decimal commas" "quelmarin-sweep: '0,3,1,5' is not a pair ALBEDO,DISTANCE (one comma between them; the decimal mark is a point)" 0.3,1 0,3,1,5 -o out
refused "bad range" "quelmarin-sweep: --albedo range '0.9:0.1:0.2': the start is past the stop" --albedo 0.9:0.1:0.2 --distance 1 -o out
refused "grid half" "quelmarin-sweep: --albedo needs --distance" --albedo 0.1,0.2 -o out
refused "one folder twice" "quelmarin-sweep: two runs would share the folder 'a0.3_d1.5'; give them names of their own" 0.3,1.5 0.1,1 0.3,1.5 -o out
printf '0.3 1.5 ../fuera\n' >"$WORK/fuera.txt"
refused "name outside" "quelmarin-sweep: $WORK/fuera.txt: line 1: name '../fuera' holds a path separator" -f "$WORK/fuera.txt" -o out
refused "no run" "quelmarin-sweep: no run: give pairs, a grid or a file of runs" -o out
refused "no program" "quelmarin-sweep: $r/missing: No such file or directory (--program names the program)" --program missing 0.3,1.5 -o out

# An earlier sweep is kept unless --force replaces it; a folder of other
# files is refused all the same.
e=$(fresh earlier)
sweep "$e" 0.3,1.5 0.1,1 -o s
check "first sweep status" 0 "$(cat "$e.rc")"
sweep "$e" 0.5,2 -o s
check "earlier sweep status" 2 "$(cat "$e.rc")"
check "earlier sweep message" "quelmarin-sweep: s: holds an earlier sweep; --force replaces it, or choose another folder with -o" "$(cat "$e.err")"
check "earlier sweep kept" ".quelmarin-sweep a0.1_d1 a0.3_d1.5 runs.csv runs.md sweep.svg" "$(cd "$e/s" && ls -A | sort | tr '\n' ' ' | sed 's/ $//')"
sweep "$e" 0.5,2 -o s --force
check "forced sweep status" 0 "$(cat "$e.rc")"
check "forced sweep: the earlier runs gone" ".quelmarin-sweep a0.5_d2 runs.csv runs.md sweep.svg" "$(cd "$e/s" && ls -A | sort | tr '\n' ' ' | sed 's/ $//')"
mkdir "$e/other" && echo mine >"$e/other/notes.txt"
sweep "$e" 0.5,2 -o other --force
check "folder of other files status" 2 "$(cat "$e.rc")"
check "folder of other files message" "quelmarin-sweep: other: holds files of no sweep; choose another folder with -o" "$(cat "$e.err")"
check "folder of other files kept" "notes.txt" "$(ls -A "$e/other")"

# ---- Failures while running ------------------------------------------------------
# A folder that takes no new file, for a user who is not root.
u=$(fresh unwritable)
mkdir "$u/out"
chmod 755 "$u"
chmod 555 "$u/out"
(cd "$u" && as_user "$SWEEP" 0.3,1.5 -o out >"$u.out" 2>"$u.err"; echo $? >"$u.rc")
check "unwritable status" 1 "$(cat "$u.rc")"
check "unwritable message" "quelmarin-sweep: out/.quelmarin-sweep: Permission denied" "$(cat "$u.err")"
check "unwritable: nothing made" "" "$(ls -A "$u/out")"
# A program that fails for one pair: reported with its pair, status and
# report; the others go on, and the sweep ends with 1.
s=$(fresh standin)
cat >"$s/standin" <<EOF
#!/bin/sh
read -r line
case \$line in
  "0.5 1") echo "no such albedo here" >&2; exit 2 ;;
esac
printf '%s\n' "\$line" | exec "$Q"
EOF
chmod 755 "$s/standin"
sweep "$s" --program ./standin 0.3,1 0.5,1 0.7,1 -o out
check "failing run status" 1 "$(cat "$s.rc")"
check "failing run message" "quelmarin-sweep: run a0.5_d1 (0.5 1) failed with status 2:
  no such albedo here" "$(cat "$s.err")"
check "failing run: the others done" "2 of 3 runs done in out/: out/runs.csv, out/runs.md, out/sweep.svg" "$(cat "$s.out")"
same_as_by_hand standin "$s/out/a0.7_d1" 0.7 1
check "failing run: its console holds its report" "no such albedo here" "$(cat "$s/out/a0.5_d1/consola.txt")"
check "failing run: empty in the table" "a0.5_d1,0.5,1,,,,,,,out/a0.5_d1" "$(sed -n 3p "$s/out/runs.csv" | tr -d '\r')"

# Ctrl-C: the runs started are stopped, the completed ones said, status 130.
# The stand-in's sleepers, counted from /proc (a minimal root has no pgrep).
sleepers() {
  local n=0 f
  for f in /proc/[0-9]*/cmdline; do
    [ "$(tr '\0' ' ' <"$f" 2>/dev/null)" = "sleep 61 " ] && n=$((n + 1))
  done
  echo $n
}
c=$(fresh interrupt)
cat >"$c/slow" <<EOF
#!/bin/sh
read -r line
if [ "\$line" = "0.3 1.5" ]; then printf '%s\n' "\$line" | "$Q"; exit; fi
exec sleep 61
EOF
chmod 755 "$c/slow"
(cd "$c" && exec "$SWEEP" --program ./slow -j 4 0.3,1.5 0.1,1 0.2,1 0.4,1 -o out >"$c.out" 2>"$c.err") &
pid=$!
for _ in $(seq 100); do [ -s "$c/out/a0.3_d1.5/quelmarin.dat" ] && [ "$(sleepers)" -ge 3 ] && break; sleep 0.1; done
sleep 1
kill -INT $pid
wait $pid
check "interrupted status" 130 "$?"
check "interrupted message" "quelmarin-sweep: interrupted: 1 of 4 runs completed: a0.3_d1.5 (0.3 1.5)" "$(cat "$c.err")"
check "interrupted: no run left" 0 "$(sleepers)"
check "interrupted: no table" "no" "$([ -e "$c/out/runs.csv" ] && echo yes || echo no)"

# On a terminal, a progress line; elsewhere (above) none.
if command -v script >/dev/null; then
  t=$(fresh terminal)
  (cd "$t" && script -qec "$SWEEP 0.3,1.5 0.1,1 -o out" /dev/null >"$t.out" 2>&1; echo $? >"$t.rc")
  check "terminal status" 0 "$(cat "$t.rc")"
  grep -q "2/2 runs" "$t.out" && pass || fail "terminal: no progress line: $(head -c 200 "$t.out")"
else
  not_run "progress line" "script (util-linux) is not installed"
fi

# ---- The README's exercise: the planets' distances at one albedo -------------------
x=$(fresh readme)
sweep "$x" --albedo 0.3 --distance 0.39,0.72,1,1.52,5.2,9.54,19.2,30.1 -o planetas
check "readme status" 0 "$(cat "$x.rc")"
check_file "README sweep picture" "$ROOT/docs/sweep.svg" "$x/planetas/sweep.svg"
sed -n '/^    | nombre | albedo/,/^$/p' "$ROOT/README.md" | sed '$d;s/^    //' >"$WORK/readme.md"
check_file "README sweep table" "$WORK/readme.md" "$x/planetas/runs.md"

finish
