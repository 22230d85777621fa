#!/usr/bin/env bash
# Runs that never mix: many runs at once in one folder, a run waiting for a
# lock held by someone else, standard output onto the data file, and a
# file-size limit. Each ends with one run's complete data file, or with a
# report and only whole records.
. "$(dirname "$0")/lib.sh"
ROUNDS=${QUELMARIN_ROUNDS:-50}
RUNS=12
p=$(fresh plain)
run "$p" '0.3,1.5\n'

# --- twelve runs at once, round after round ---
# Each input alone first: its console and data file are the references.
inputs=()
for i in $(seq 1 $RUNS); do inputs+=("0.$((i * 7)) $((i + 1)).5"); done
for i in $(seq 0 $((RUNS - 1))); do
  r=$(fresh "alone-$i")
  run "$r" "${inputs[$i]}\n"
  check "alone $i: status" 0 "$(cat "$r.rc")"
done
# Every run is started and waiting for its input on a FIFO (opened for
# reading and writing, so that the open does not wait), then all inputs come
# at once: the runs reach the data file together. The test holds each FIFO
# open for all the rounds, so that a line written before a slow start has
# opened its end waits in the FIFO for it instead of being dropped with the
# FIFO's last descriptor (that run would wait for ever).
d=$(fresh together)
fifos=()
for i in $(seq 0 $((RUNS - 1))); do
  mkfifo "$d.fifo$i"
  exec {fd}<>"$d.fifo$i"
  fifos+=("$fd")
done
SETTLE=0.2
[ "$ON_WINDOWS" = 1 ] && SETTLE=1.5  # wine takes longer to start a program
# Under wine a start can fail before the program runs (wine: "failed to map
# the shared user data", about one start in two thousand on a loaded
# machine): status 1 and nothing on standard error, wine's message being
# one that WINEDEBUG=-all silences. The program's own status 1 always comes
# with its two lines, so a run that ends 1 in silence is wine's; so is one
# whose wine loader fails its own assertion at exit (status 127, seen once
# under load). It is said, and the round is run again, three times at most.
mixed=0
wine_ended=0
round=1
tries=0
while [ "$round" -le "$ROUNDS" ]; do
  pids=()
  for i in $(seq 0 $((RUNS - 1))); do
    (cd "$d" && "$PROG" <>"$d.fifo$i" >"$d.out$i" 2>"$d.err$i"; echo $? >"$d.rc$i") &
    pids+=($!)
  done
  sleep "$SETTLE"
  # A run that is already gone leaves its line unread rather than the
  # writer waiting; the next round's run of that FIFO reads the same line.
  for i in $(seq 0 $((RUNS - 1))); do printf '%s\n' "${inputs[$i]}" >&"${fifos[$i]}"; done
  wait "${pids[@]}"
  bad=""
  by_wine=""
  for i in $(seq 0 $((RUNS - 1))); do
    rc=$(cat "$d.rc$i")
    # wine's own loader failing at its exit says so as Linux's ld.so, which
    # no Windows program can print.
    if [ "$ON_WINDOWS" = 1 ] && { { [ "$rc" = 1 ] && [ ! -s "$d.err$i" ]; } ||
      grep -q '^Inconsistency detected by ld.so' "$d.err$i"; }; then
      by_wine="$by_wine $i"
    elif [ "$rc" != 0 ] || [ -s "$d.err$i" ] || ! cmp -s "$WORK/alone-$i.out" "$d.out$i"; then
      bad="$bad run $i: status $rc $(head -c 200 "$d.err$i");"
    fi
  done
  if [ -n "$by_wine" ] && [ -z "$bad" ] && [ "$tries" -lt 3 ]; then
    wine_ended=$((wine_ended + $(wc -w <<<"$by_wine")))
    tries=$((tries + 1))
    echo "WINE: round $round: wine ended run$by_wine (status 1 with nothing on standard error, or its loader's assertion); the round is run again"
    continue
  fi
  [ -z "$by_wine" ] || bad="$bad runs$by_wine: ended by wine, $tries times;"
  whose=none
  for i in $(seq 0 $((RUNS - 1))); do
    cmp -s "$WORK/alone-$i/quelmarin.dat" "$d/quelmarin.dat" && whose=$i
  done
  if [ -n "$bad" ] || [ "$whose" = none ]; then
    mixed=$((mixed + 1))
    [ "$mixed" -le 3 ] && echo "round $round: data file of run $whose;$bad" >&2
  fi
  round=$((round + 1))
  tries=0
done
for fd in "${fifos[@]}"; do exec {fd}>&-; done
[ "$wine_ended" = 0 ] || echo "WINE: wine ended $wine_ended runs before they started; their rounds were run again"
check "$RUNS runs at once, $ROUNDS rounds: rounds with a failed run or a data file of no one run" \
  0 "$mixed"

# --- a run waits for a lock that another process holds ---
# The holder takes the same kind of lock the runs take (fcntl on the whole
# file), says so, and lets go when told.
hold_lock() {  # hold_lock FILE: until FILE.release appears
  python3 - "$1" <<'EOF' &
import fcntl, os, sys, time
path = sys.argv[1]
with open(path, "a") as f:
    fcntl.lockf(f, fcntl.LOCK_EX)
    open(path + ".held", "w").close()
    while not os.path.exists(path + ".release"):
        time.sleep(0.02)
EOF
  HOLDER=$!
  for _ in $(seq 1 500); do [ -e "$1.held" ] && return; sleep 0.02; done
  fail "the lock holder never held the lock"
}
d=$(fresh waits)
printf 'older\r\n' >"$d/quelmarin.dat"
hold_lock "$d/quelmarin.dat"
printf '0.3,1.5\n' >"$d.in"
(cd "$d" && "$PROG" <"$d.in" >"$d.out" 2>"$d.err"; echo $? >"$d.rc") &
run_pid=$!
# On Windows past the ten seconds after which the C runtime's _locking gives
# up: a run waits for as long as the lock is held.
HOLD=1.5
[ "$ON_WINDOWS" = 1 ] && HOLD=11
sleep "$HOLD"
check "waiting: the run is still waiting for the lock" yes "$(kill -0 $run_pid 2>/dev/null && echo yes || echo no)"
check "waiting: the file is as the holder left it" "older$CR" "$(cat "$d/quelmarin.dat")"
touch "$d/quelmarin.dat.release"
wait $run_pid
wait "$HOLDER"
check "waited: status" 0 "$(cat "$d.rc")"
check "waited: nothing on standard error" "" "$(cat "$d.err")"
check_file "waited: the data file is the run's own, whole" "$p/quelmarin.dat" "$d/quelmarin.dat"

# --- standard output is never the data file ---
SAME_REPORT="At line 31 of file quelmarinlog (unit = 1, file = '')
quelmarin runtime error: 'quelmarin.dat' is also standard output"
# onto NAME [APPEND]: a run with standard output on NAME (in the run folder).
# On Windows a Windows shell makes the redirection, as a student's would:
# wine cannot tell which file a descriptor that Linux redirected is.
onto() {
  local d=$1 name=$2 op=${3:->}
  printf '0.3,1.5\n' >"$d/input.txt"
  if [ "$ON_WINDOWS" = 1 ]; then
    (cd "$d" && "$(dirname "$PROG")/quelmarin-cmd" "<input.txt $op$name" 2>"$d.err"; echo $? >"$d.rc")
  else
    (cd "$d" && eval "\"\$PROG\" <input.txt $op\"\$name\"" 2>"$d.err"; echo $? >"$d.rc")
  fi
  rm -f "$d/input.txt"
}
for how in direct symbolic hard append; do
  [ "$ON_WINDOWS" = 1 ] && [ "$how" = symbolic ] && { not_run "stdout $how" "symbolic links of a POSIX file system"; continue; }
  d=$(fresh "stdout-$how")
  case $how in
    direct) onto "$d" quelmarin.dat ;;
    symbolic) ln -s quelmarin.dat "$d/console.txt"; onto "$d" console.txt ;;
    hard) printf 'older\r\n' >"$d/quelmarin.dat"; ln "$d/quelmarin.dat" "$d/console.txt"; onto "$d" console.txt ;;
    append) printf 'older\r\n' >"$d/quelmarin.dat"; onto "$d" quelmarin.dat '>>' ;;
  esac
  check "stdout $how: status" 2 "$(cat "$d.rc")"
  check "stdout $how: report" "$SAME_REPORT" "$(cat "$d.err")"
  # Not one console byte lands on the file it refused: as it was, or as the
  # shell's truncation left it.
  case $how in
    direct|symbolic|hard) check "stdout $how: the file is left empty" 0 "$(wc -c <"$d/quelmarin.dat")" ;;
    *) check "stdout $how: the file is as it was" "older$CR" "$(cat "$d/quelmarin.dat")" ;;
  esac
done
d=$(fresh stdout-other)
onto "$d" console.txt
check "stdout to another file: status" 0 "$(cat "$d.rc")"
check_file "stdout to another file: console" "$p.out" "$d/console.txt"
check_file "stdout to another file: data" "$p/quelmarin.dat" "$d/quelmarin.dat"

# --- a file-size limit is reported as a full disk is ---
LARGE_REPORT="At line 54 of file quelmarinlog (unit = 1, file = 'quelmarin.dat')
quelmarin runtime error: File too large"
# whole_records NAME FILE BYTES: FILE is the first BYTES of the plain run's
# data file, ending with a record's end.
whole_records() {
  check "$1: bytes kept" "$3" "$(wc -c <"$2")"
  cmp -s "$2" <(head -c "$3" "$p/quelmarin.dat") && pass || fail "$1: not the plain run's first records"
  [ "$3" = 0 ] || check "$1: ends with a record's end" "$CR" "$(tail -c 2 "$2" | head -c 1)"
}
if [ "$ON_WINDOWS" = 1 ]; then
  for c in "ulimit -f 40" "limit at a write boundary" "limit of 0" "limit on appended standard output"; do
    not_run "$c" "a file-size limit has no Windows counterpart"
  done
else
  # 40960 bytes: inside row 498; the write that crosses it comes up short.
  d=$(fresh limit-40)
  (cd "$d" && ulimit -f 40 && "$PROG" <<<'0.3,1.5' >"$d.out" 2>"$d.err"; echo $? >"$d.rc")
  check "ulimit -f 40: status" 2 "$(cat "$d.rc")"
  check "ulimit -f 40: report" "$LARGE_REPORT" "$(cat "$d.err")"
  whole_records "ulimit -f 40" "$d/quelmarin.dat" 40589
  # Exactly at the end of a write: 493 whole rows, and the next write fails.
  d=$(fresh limit-boundary)
  (cd "$d" && prlimit --fsize=40589 "$PROG" <<<'0.3,1.5' >"$d.out" 2>"$d.err"; echo $? >"$d.rc")
  check "limit at a write boundary: status" 2 "$(cat "$d.rc")"
  check "limit at a write boundary: report" "$LARGE_REPORT" "$(cat "$d.err")"
  whole_records "limit at a write boundary" "$d/quelmarin.dat" 40589
  # A limit of 0: the report goes through a pipe, where no limit applies.
  d=$(fresh limit-0)
  (cd "$d" && (ulimit -f 0 && "$PROG" <<<'0.3,1.5' 2>&1 >/dev/null; echo "status $?") | cat >"$d.pipe")
  sed -n 's/^status //p' "$d.pipe" >"$d.rc"
  grep -v '^status ' "$d.pipe" >"$d.err"
  check "limit of 0: status" 2 "$(cat "$d.rc")"
  check "limit of 0: report" "$LARGE_REPORT" "$(cat "$d.err")"
  whole_records "limit of 0" "$d/quelmarin.dat" 0
  # Standard output appended to a file already past the limit.
  d=$(fresh limit-stdout)
  head -c 102400 /dev/zero >"$d.console"
  (cd "$d" && ulimit -f 100 && "$PROG" <<<'0.3,1.5' >>"$d.console" 2>"$d.err"; echo $? >"$d.rc")
  check "limit on appended standard output: status" 1 "$(cat "$d.rc")"
  check "limit on appended standard output: report" "Operating system error: File too large
Cannot write to file 'stdout'" "$(cat "$d.err")"
  check_file "limit on appended standard output: the data file is whole" "$p/quelmarin.dat" "$d/quelmarin.dat"
fi

finish
