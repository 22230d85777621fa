# shellcheck shell=bash
# Helpers for quelmarin-sweep's end-to-end cases, after lib.sh: the
# programs copied where any user may run them, the sweep run in a folder,
# quelmarin run by hand to compare with, the table read back.
# shellcheck disable=SC2034  # for the scripts that source this
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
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
# On Windows PROG and the sweep are wrappers that run the .exe files under
# wine: QUELMARIN_WINE_BIN is their folder, QUELMARIN_WINE_RUN runs any of
# them, and QUELMARIN_REFERENCE is the Linux build's quelmarin, beside its
# sweep.
if [ "$ON_WINDOWS" = 1 ]; then
  EXE_DIR=${QUELMARIN_WINE_BIN:?the folder of the .exe files}
  WINE_RUN=${QUELMARIN_WINE_RUN:?the command that runs a .exe}
  LINUX_SWEEP=$(dirname "${QUELMARIN_REFERENCE:?the Linux quelmarin}")/quelmarin-sweep
fi
# winpath PATH: PATH as a Windows program under wine names it (Z: is /).
winpath() { printf 'Z:%s' "${1//\//\\}"; }
# The stand-in runs quelmarin itself through this.
if [ "$ON_WINDOWS" = 1 ]; then QUELMARIN_EXE=$(winpath "$EXE_DIR/quelmarin.exe"); export QUELMARIN_EXE; fi

# standin DIR NAME BODY: DIR/NAME, a shell script of BODY run in place of
# quelmarin. A Windows program cannot run one: there DIR/NAME.exe is the
# stand-in program that does what the script of that NAME does
# (tests/support/sweep_standin.cpp), and BODY only says what.
standin() {
  if [ "$ON_WINDOWS" = 1 ]; then
    cp "$EXE_DIR/sweep_standin.exe" "$1/$2.exe"
    return
  fi
  printf '#!/bin/sh\n%s\n' "$3" >"$1/$2"
  chmod 755 "$1/$2"
}
# interrupt SIGNAL PID DIR: SIGNAL to the sweep started as PID in DIR. Under
# wine PID may be a launcher (start.exe) of the Windows program: the signal
# goes to the program itself, found by its name and folder, where wine
# makes SIGINT a Ctrl-C.
interrupt() {
  local pid=$2 f
  if [ "$ON_WINDOWS" = 1 ]; then
    pid=
    local first
    for f in /proc/[0-9]*; do
      { IFS= read -r -d '' first; } 2>/dev/null <"$f/cmdline" || continue
      case $first in
        *[/\\]quelmarin-sweep.exe) [ "$(readlink "$f/cwd")" = "$3" ] && pid=${f#/proc/} ;;
      esac
    done
  fi
  if [ -n "$pid" ]; then kill "-$1" "$pid"; else fail "no sweep running in $3 to interrupt"; fi
}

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
# listing DIR: what a folder holds, on one line.
listing() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ' | sed 's/ $//'; }
# The table read back with a CSV reader: names, values as given, the
# temperatures of each data file, Wien's b/T, the state, the folders. A
# run named with a leading ! is one that failed: its figures empty.
table_check() {  # table_check OUT SEPARATOR NAME:ALBEDO:DISTANCE...
  python3 - "$@" <<'PY'
import csv, math, sys
out, sep, runs = sys.argv[1], sys.argv[2], [r.split(":") for r in sys.argv[3:]]
# The byte-order mark a spreadsheet in a Spanish locale needs, there alone.
assert (open(out + "/runs.csv", "rb").read(3) == b"\xef\xbb\xbf") == (sep == ";")
lines = list(csv.reader(open(out + "/runs.csv", encoding="utf-8-sig", newline=""), delimiter=sep))
assert lines[0][0] == "nombre" and lines[0][-2:] == ["estado", "carpeta"] and len(lines[0]) == 11, lines[0]
assert len(lines) == 1 + len(runs), (len(lines), len(runs))
num = (lambda f: float(f.replace(",", "."))) if sep == ";" else float
b = 0.014387686603333909 / 4.965114231744276
for row, (name, a, d) in zip(lines[1:], runs):
    failed = name.startswith("!")
    name = name.lstrip("!")
    assert row[:3] == [name, a.replace(".", ",") if sep == ";" else a,
                       d.replace(".", ",") if sep == ";" else d], row
    assert row[10] == out + "/" + name, row
    if failed:
        assert row[3:10] == [""] * 6 + ["fallida"], row
        continue
    assert row[9] == "hecha", row
    temps = [float(t) for t in open(row[10] + "/quelmarin.dat", encoding="latin-1").read().splitlines()[1].split()]
    assert [num(row[3]), num(row[4])] == temps, (row, temps)
    assert all(math.isclose(num(row[5 + k]), b / temps[k], rel_tol=1e-9) for k in range(2)), row
    assert 0 < num(row[8]) < num(row[7]), row
    assert all(len(row[k].split("E")[0].replace(",", "").replace(".", "")) == 8 for k in (7, 8)), row
print("ok")
PY
}
