# shellcheck shell=bash
# Helpers for whole-program cases: run the program in a fresh directory and
# compare what it leaves behind byte for byte.
set -u
PROG=$1
case $PROG in /*) ;; *) PROG=$PWD/$PROG ;; esac
WORK=$(mktemp -d)
chmod 755 "$WORK"
trap 'chmod -R u+w "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
FAILS=0
PASSES=0
NOT_RUN=0
# shellcheck disable=SC2034  # CR and ON_WINDOWS are for the scripts that source this
CR=$'\r'
# QUELMARIN_TARGET=windows: PROG is a Windows build run under wine. A case
# with no Windows counterpart is then listed as not run, with its reason.
ON_WINDOWS=0
# shellcheck disable=SC2034
[ "${QUELMARIN_TARGET:-}" = windows ] && ON_WINDOWS=1

# fresh NAME -> a new empty run directory
fresh() { local d=$WORK/$1; rm -rf "$d"; mkdir -p "$d"; chmod 755 "$d"; echo "$d"; }

# run DIR INPUT [wrapper...]: runs the program in DIR with INPUT (printf %b)
# on stdin; leaves DIR/out, DIR/err, DIR/rc outside the run directory's data.
run() {
  local d=$1 input=$2; shift 2
  printf '%b' "$input" >"$d.in"
  (cd "$d" && "$@" "$PROG" <"$d.in" >"$d.out" 2>"$d.err"; echo $? >"$d.rc")
}

pass() { PASSES=$((PASSES + 1)); }
fail() { echo "FAIL: $*" >&2; FAILS=$((FAILS + 1)); }
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then pass; else fail "$1: expected [$2] got [$3]"; fi
}
check_file() {  # check_file NAME EXPECTED_FILE ACTUAL_FILE
  if cmp -s "$2" "$3"; then pass; else fail "$1: files differ"; cmp "$2" "$3" | head -3 >&2; fi
}
not_run() {  # not_run NAME REASON
  echo "NOT RUN: $1: $2"
  NOT_RUN=$((NOT_RUN + 1))
}
finish() {
  echo "$PASSES passed, $FAILS failed, $NOT_RUN not run"
  [ "$FAILS" -eq 0 ]
}

# The console records before the read, and after it up to the temperatures.
console_head() {
  printf ' Curso Tervaldine, Brusvantel (2013)\r\n   \r\n Calcula espectro solar reflejado y reemitido\r\n por un cuerpo en equlibrio termico  \r\n   \r\n ingrese albedo, distancia heliocentrica (ej: 0.3,1.5)\r\n'
}
console_tail_heading() {
  printf '   \r\n Temperatura de equilibrio para rotador rapido, lento:\r\n'
}

# Runs as an unprivileged user where we are root (root ignores permissions).
as_user() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}
