#!/usr/bin/env bash
# The program started with standard descriptors closed or pointing at odd
# files: no crash, the data file never takes descriptor 0, 1 or 2, and every
# failure reported with its status.
. "$(dirname "$0")/lib.sh"

# Under wine the system calls traced would be wine's, not the program's.
if [ "$ON_WINDOWS" = 0 ] && ! command -v strace >/dev/null; then
  echo "strace is missing (Debian package strace): cannot see which descriptor the data file uses" >&2
  exit 1
fi

# The reports are named by the table below.
# shellcheck disable=SC2034
EOF_REPORT="At line 21 of file quelmarinlog (unit = 5, file = 'stdin')
quelmarin runtime error: End of file"
# shellcheck disable=SC2034
BADF_STDOUT="Operating system error: Bad file descriptor
Cannot write to file 'stdout'"
# shellcheck disable=SC2034
FULL_STDOUT="Operating system error: No space left on device
Cannot write to file 'stdout'"

# The plain run, as reference for the cases that must still write everything.
ref=$(fresh plain)
run "$ref" '0.3,1.5\n'
check "plain: status" 0 "$(cat "$ref.rc")"
check "plain: data records" 1003 "$(grep -c "$CR\$" "$ref/quelmarin.dat")"
check "plain: data size" 82163 "$(wc -c <"$ref/quelmarin.dat")"
printf '0.3,1.5\n' >"$WORK/input"
mkdir "$WORK/a-directory"

# Columns: name | redirections of the run (the run directory's files are
# $d.out, $d.err) | status | standard error (a variable holding the text, or
# - for nothing, or * for not looked at: the descriptor is closed or full) |
# console (ref: the plain run's nine records; head: records 1 to 6; * not
# looked at) | data (ref or absent) | lowest closed standard descriptor that
# the data file's open meets (- when none is closed or no file is opened).
TABLE=$(cat <<'EOF'
stdin-closed         |0<&- >"$d.out" 2>"$d.err"                      |2|EOF_REPORT              |head|absent|-
stdin-null           |</dev/null >"$d.out" 2>"$d.err"                |2|EOF_REPORT              |head|absent|-
stdin-directory      |<"$WORK/a-directory" >"$d.out" 2>"$d.err"      |2|EOF_REPORT              |head|absent|-
stdin-write-only     |0>"$d.sink" >"$d.out" 2>"$d.err"               |2|EOF_REPORT              |head|absent|-
stdout-closed        |<"$WORK/input" 1>&- 2>"$d.err"                 |1|BADF_STDOUT             |*   |ref   |1
stdout-read-only     |<"$WORK/input" 1<"$WORK/input" 2>"$d.err"      |1|BADF_STDOUT             |*   |ref   |-
stdout-full          |<"$WORK/input" >/dev/full 2>"$d.err"           |1|FULL_STDOUT             |*   |ref   |-
stderr-closed        |<"$WORK/input" >"$d.out" 2>&-                  |0|*                       |ref |ref   |2
stderr-full          |<"$WORK/input" >"$d.out" 2>/dev/full           |0|*                       |ref |ref   |-
stdout-stderr-closed |<"$WORK/input" 1>&- 2>&-                       |1|*                       |*   |ref   |1
stdin-stdout-closed  |0<&- 1>&- 2>"$d.err"                           |2|EOF_REPORT BADF_STDOUT  |*   |absent|-
all-closed           |0<&- 1>&- 2>&-                                 |2|*                       |*   |absent|-
report-to-closed     |</dev/null >"$d.out" 2>&-                      |2|*                       |head|absent|-
report-to-full       |</dev/null >"$d.out" 2>/dev/full               |2|*                       |head|absent|-
EOF
)

trim() { local s=$1; s=${s#"${s%%[! ]*}"}; s=${s%"${s##*[! ]}"}; printf '%s' "$s"; }

# Calls of a trace that use the data file of run directory $2 through
# descriptor 0, 1 or 2; opening it there, looking at what was opened,
# duplicating and closing it is how it is moved away; any other use (a
# read, write, seek or cut) is a fault.
low_descriptor_uses() {
  grep -E "[(, ][012]<$2/quelmarin\.dat>" "$1" |
    grep -vE '^[0-9]+ +(openat|open|newfstatat|fstat|statx|dup|dup2|dup3|fcntl|close)\('
}
data_file_writes() {
  grep -cE "^[0-9]+ +(write|pwrite64|writev|pwritev2?|copy_file_range|sendfile|splice)\(.*<$2/quelmarin\.dat>" "$1"
}

cases=0
while IFS='|' read -r name redir status report console data closed; do
  name=$(trim "$name"); redir=$(trim "$redir"); status=$(trim "$status")
  report=$(trim "$report"); console=$(trim "$console"); data=$(trim "$data"); closed=$(trim "$closed")
  [ -n "$name" ] || continue
  if [ "$ON_WINDOWS" = 1 ]; then
    case $name in
      *closed*) not_run "$name" "a Windows process has no closed standard descriptor"; continue ;;
      *full*) not_run "$name" "no full-disk device on Windows"; continue ;;
    esac
  fi
  case $name in *full*) [ -w /dev/full ] || { echo "skipped $name: no /dev/full"; continue; } ;; esac
  cases=$((cases + 1))
  d=$(fresh "$name")
  (cd "$d" && eval "\"\$PROG\" $redir"; echo $? >"$d.rc")
  rc=$(cat "$d.rc")
  check "$name: status" "$status" "$rc"
  [ "$rc" -lt 128 ] && pass || fail "$name: ended by signal $((rc - 128))"

  case $report in
    '*') ;;
    -) check "$name: nothing on standard error" 0 "$(wc -c <"$d.err")" ;;
    *)
      : >"$WORK/expected"
      for v in $report; do printf '%s\n' "${!v}" >>"$WORK/expected"; done
      check_file "$name: standard error" "$WORK/expected" "$d.err" ;;
  esac
  case $console in
    '*') ;;
    ref) check_file "$name: console as the plain run" "$ref.out" "$d.out" ;;
    head) console_head >"$WORK/expected"; check_file "$name: console records 1-6" "$WORK/expected" "$d.out" ;;
  esac
  case $data in
    ref) check_file "$name: data file as the plain run" "$ref/quelmarin.dat" "$d/quelmarin.dat" ;;
    absent) check "$name: no data file" no "$([ -e "$d/quelmarin.dat" ] && echo yes || echo no)" ;;
  esac

  # Which descriptor carries the data file, seen from the system calls.
  # LeakSanitizer cannot run under a tracer, so it is off for this run only.
  if [ "$data" = ref ] && [ "$ON_WINDOWS" = 0 ]; then
    t=$(fresh "$name-traced")
    (cd "$t" && eval "ASAN_OPTIONS=\"\${ASAN_OPTIONS:+\$ASAN_OPTIONS:}detect_leaks=0\" \
      strace -f -y -o \"\$t.trace\" \
      \"\$PROG\" ${redir//\$d/\$t}"; echo $? >"$t.rc")
    check "$name traced: status" "$status" "$(cat "$t.rc")"
    check_file "$name traced: data file as the plain run" "$ref/quelmarin.dat" "$t/quelmarin.dat"
    tp=$(realpath "$t")
    check "$name: the data file is written" yes "$([ "$(data_file_writes "$t.trace" "$tp")" -gt 0 ] && echo yes || echo no)"
    check "$name: no use of the data file on descriptor 0, 1 or 2" "" "$(low_descriptor_uses "$t.trace" "$tp")"
    if [ "$closed" != - ]; then
      # The system gives the lowest free descriptor: the closed one.
      opened=$(grep -oE 'open(at)?\(.*"quelmarin\.dat".*\) = [0-9]+' "$t.trace" | sed -E 's/.* = //' | head -1)
      check "$name: the open met the closed descriptor" "$closed" "$opened"
    fi
  fi
done <<<"$TABLE"

echo "$cases cases"
finish
