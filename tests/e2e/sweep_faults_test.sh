#!/usr/bin/env bash
# quelmarin-sweep when runs go wrong: a run that fails among others, a data
# file that is not its run's, runs that end without reading their input,
# a run that floods its standard error, more runs at once than descriptors,
# too few descriptors or processes for the runs, a run that ignores
# SIGTERM, a folder that takes no file and a disk that fills. Each is that
# run's failure, said, or the sweep's refusal or stop, said, with the
# tables of what ran; never a row of another run or a sweep that dies.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sweep_lib.sh"

# ---- A run that fails, among others -------------------------------------------------
# Reported with its pair, status and report; the others go on, the sweep
# ends with 1 and its row says so.
s=$(fresh standin)
standin "$s" standin "read -r line
case \$line in
  \"0.5 1\") echo \"no such albedo here\" >&2; exit 2 ;;
esac
printf '%s\\n' \"\$line\" | exec \"$Q\""
sweep "$s" --program ./standin 0.3,1 0.5,1 0.7,1 -o out
check "failing run status" 1 "$(cat "$s.rc")"
check "failing run message" "quelmarin-sweep: run a0.5_d1 (0.5 1) failed with status 2:
  no such albedo here" "$(cat "$s.err")"
check "failing run: the others done" "2 of 3 runs done in out/: out/runs.csv, out/runs.md, out/sweep.svg" "$(cat "$s.out")"
same_as_by_hand standin "$s/out/a0.7_d1" 0.7 1
check "failing run: its console holds its report" "no such albedo here" "$(cat "$s/out/a0.5_d1/consola.txt")"
check "failing run: empty in the table" "a0.5_d1,0.5,1,,,,,,,fallida,out/a0.5_d1" "$(sed -n 3p "$s/out/runs.csv" | tr -d '\r')"
check "failing run: read back" ok "$(cd "$s" && table_check out , a0.3_d1:0.3:1 '!a0.5_d1:0.5:1' a0.7_d1:0.7:1 2>&1)"

# ---- A data file that is not its run's ----------------------------------------------
# The run writes its file, then another run's takes its place (a quelmarin
# started by hand in its folder): that run's failure, its row empty.
o=$(fresh other)
other=$(by_hand other "0.1 3")
if [ "$ON_WINDOWS" = 1 ]; then STANDIN_OTHER=$(winpath "$other/quelmarin.dat"); export STANDIN_OTHER; fi
standin "$o" swap "read -r line
printf '%s\\n' \"\$line\" | \"$Q\" || exit
[ \"\$line\" = \"0.5 1\" ] && cp \"$other/quelmarin.dat\" quelmarin.dat
exit 0"
sweep "$o" --program ./swap 0.3,1 0.5,1 -o out
check "swapped file status" 1 "$(cat "$o.rc")"
check "swapped file message" "quelmarin-sweep: run a0.5_d1 (0.5 1) failed: out/a0.5_d1/quelmarin.dat is not the file its run wrote" "$(cat "$o.err")"
check "swapped file: its row" "a0.5_d1,0.5,1,,,,,,,fallida,out/a0.5_d1" "$(sed -n 3p "$o/out/runs.csv" | tr -d '\r')"
check "swapped file: the other row its own" ok "$(cd "$o" && table_check out , a0.3_d1:0.3:1 '!a0.5_d1:0.5:1' 2>&1)"

# ---- Runs that end without reading their input --------------------------------------
# Writing a run's input never ends the sweep (SIGPIPE): each is a failed run.
n=$(fresh noread)
standin "$n" gone "exit 0"
sweep "$n" --program ./gone --albedo 0.1,0.3 --distance 1,2 -o out
check "no read: grid status" 1 "$(cat "$n.rc")"
check "no read: grid said" "0 of 4 runs done in out/: out/runs.csv, out/runs.md; not written: out/sweep.svg" "$(cat "$n.out")"
check "no read: grid reported" 4 "$(grep -c '^quelmarin-sweep: run .* failed' "$n.err")"
check "no read: grid rows" 4 "$(grep -c ',fallida,' "$n/out/runs.csv")"
# A value of 300,000 digits, more than a pipe holds.
printf '0.%s 1.5 largo\n' "$(head -c 300000 /dev/zero | tr '\0' 3)" >"$n/largo.txt"
sweep "$n" --program ./gone -f largo.txt -o long
check "no read: long line status" 1 "$(cat "$n.rc")"
check "no read: long line message" "quelmarin-sweep: run largo ('0.333333333333333333333333333333…' (300006 characters)) failed: it ended before reading its input" "$(head -1 "$n.err")"
check "no read: long line row" 1 "$(grep -c ',fallida,long/largo' "$n/long/runs.csv")"
# The same line read by quelmarin itself: the run goes well.
sweep "$n" -f largo.txt -o long_ok
check "long line read status" 0 "$(cat "$n.rc")"
h=$(by_hand largo "$(cut -d' ' -f1,2 "$n/largo.txt")")
check_file "long line read: as by hand" "$h/quelmarin.dat" "$n/long_ok/largo/quelmarin.dat"

# ---- A run that floods its standard error -------------------------------------------
# 64 KiB kept, and the count of the rest; the sweep's message a few KiB of it.
e=$(fresh flood)
standin "$e" flood "head -c 10000000 /dev/zero | tr '\\0' x >&2; exit 3"
sweep "$e" --program ./flood 0.3,1 -o out
check "flood status" 1 "$(cat "$e.rc")"
check "flood: kept" "" "$(head -c 65536 "$e/out/a0.3_d1/consola.txt" | tr -d x)"
check "flood: the rest counted" "… 9934464 bytes more" "$(tail -1 "$e/out/a0.3_d1/consola.txt")"
check "flood: console size" "$((65536 + 1 + $(printf '… 9934464 bytes more\n' | wc -c)))" "$(wc -c <"$e/out/a0.3_d1/consola.txt")"
check "flood: message bounded" 1 "$(($(wc -c <"$e.err") < 8192))"
check "flood: message counts the rest" "  … 9995904 bytes more (in out/a0.3_d1/consola.txt)" "$(grep '^  …' "$e.err")"

# ---- More runs at once than descriptors ---------------------------------------------
# bare CMD...: CMD with descriptors 0 (on /dev/null), 1 and 2 alone open,
# whatever the test was given, so that what the sweep finds open is its
# own: 0, 1, 2, the pipe its signals come through and its marker. In a
# subshell of its own, its output redirected there by exec: a redirection
# of the call itself would keep copies open.
bare() {
  local f
  for f in "/proc/$BASHPID/fd"/*; do
    f=${f##*/}
    [ "$f" -gt 2 ] && eval "exec $f>&-" 2>/dev/null
  done
  exec </dev/null
  "$@"
}
# -j takes any number, lowered to what the process may open, said once;
# every run goes well.
j=$(fresh jobs)
if [ "$ON_WINDOWS" = 1 ]; then
  not_run "-j 10000" "a limit of descriptors (ulimit -n) has no Windows counterpart: a process may hold 2^24 handles"
else
  (cd "$j" && ulimit -n 256 && exec >"$j.out" 2>"$j.err" &&
    bare "$SWEEP" -j 10000 --albedo 0.1:0.9:0.1 --distance 0.5:15:0.5 -o out; echo $? >"$j.rc")
  check "-j 10000 status" 0 "$(cat "$j.rc")"
  check "-j 10000 said" "quelmarin-sweep: -j 10000 lowered to 82: this process may open 256 files at once, 6 of them open already, and each run takes 3, 4 more as one starts" "$(cat "$j.err")"
  check "-j 10000: every run" "270 of 270 runs done in out/: out/runs.csv, out/runs.md, out/sweep.svg" "$(cat "$j.out")"
fi

# ---- Too few descriptors for even a few runs ------------------------------------------
# A run holds its input and standard error and its read-back's file, and
# one starting its folder, its console and the run's ends of its pipes
# besides: 45 runs under a limit of 12 all go well, one at a time, each
# read back before the next starts, or the sweep is refused before it
# makes anything when not even one run has room (here for a descriptor
# more the test leaves open). Never half the runs.
# LIMIT OPEN: the limit, and the descriptors left open beside 0, 1 and 2.
for c in "12 0" "15 0" "12 1"; do
  read -r limit open <<<"$c"
  l=$(fresh "limit_${limit}_$open")
  if [ "$ON_WINDOWS" = 1 ]; then
    not_run "ulimit -n $limit" "a limit of descriptors (ulimit -n) has no Windows counterpart"
    continue
  fi
  # shellcheck disable=SC2016  # for the inner shell
  (cd "$l" && ulimit -n "$limit" && exec >"$l.out" 2>"$l.err" &&
    bare sh -c '[ "$1" = 0 ] || exec 3</dev/null; shift; exec "$@"' sh "$open" \
      "$SWEEP" -j 4 --albedo 0.1:0.9:0.1 --distance 1:5:1 -o out; echo $? >"$l.rc")
  case $c in
    "12 0" | "15 0")
      alone=""
      [ "$limit" = 12 ] && alone="; one at a time, each read back before the next starts"
      check "ulimit -n $c: status" 0 "$(cat "$l.rc")"
      check "ulimit -n $c: said" "quelmarin-sweep: -j 4 lowered to 1: this process may open $limit files at once, 6 of them open already, and each run takes 3, 4 more as one starts$alone" "$(cat "$l.err")"
      check "ulimit -n $c: every run" "45 of 45 runs done in out/: out/runs.csv, out/runs.md, out/sweep.svg" "$(cat "$l.out")"
      check "ulimit -n $c: every row" 45 "$(grep -c ',hecha,' "$l/out/runs.csv")" ;;
    *)
      check "ulimit -n $c: status" 2 "$(cat "$l.rc")"
      check "ulimit -n $c: said" "quelmarin-sweep: this process may open 12 files at once, 7 of them open already; one run needs 6 more (ulimit -n raises the limit)" "$(cat "$l.err")"
      check "ulimit -n $c: nothing made" "" "$(listing "$l")" ;;
  esac
done

# ---- A small limit of processes -------------------------------------------------------
# Threads the system will not start are done without, and a run that cannot
# start waits for one to end; when none of the sweep's is left, the sweep
# says what is short, writes the tables of what ran and stops as an
# interrupted sweep does, for --resume to complete. Linux holds neither
# root nor a user with other processes to the limit as the case needs: the
# sweep runs as a user of its own.
p=$(fresh processes)
uid=$((40000 + $$ % 20000))
own_user() { setpriv --reuid=$uid --regid=$uid --clear-groups "$@"; }
if [ "$ON_WINDOWS" = 1 ]; then
  not_run "ulimit -u" "a limit of processes (ulimit -u) has no Windows counterpart"
elif [ "$(id -u)" != 0 ] || ! own_user true 2>/dev/null; then
  not_run "ulimit -u" "needs root, to run the sweep as a user with no other process"
elif (ulimit -u 1 && own_user sh -c 'true & wait') 2>/dev/null; then
  not_run "ulimit -u" "the limit of processes is not enforced here"
else
  grid=(--albedo "0.1,0.3" --distance "1,2,3")
  for limit in 1 2 4; do
    rm -rf "${p:?}/out"
    chown "$uid:$uid" "$p"
    # The leak checker would want a thread of its own to look at the end.
    (cd "$p" && ulimit -u $limit && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
      own_user "$SWEEP" "${grid[@]}" -o out >"$p.out" 2>"$p.err"; echo $? >"$p.rc")
    if [ $limit = 1 ]; then
      check "ulimit -u 1: status" 1 "$(cat "$p.rc")"
      check "ulimit -u 1: said" "quelmarin-sweep: cannot start run a0.1_d1: no more processes for this user (ulimit -u): Resource temporarily unavailable
quelmarin-sweep: stopped: 0 of 6 runs completed (tables out/runs.csv, out/runs.md); to run the other 6 ('a0.1_d1', 'a0.1_d2', 'a0.1_d3' and 3 more), give the same runs with --resume" "$(cat "$p.err")"
      check "ulimit -u 1: the tables" ".quelmarin-sweep runs.csv runs.md" "$(listing "$p/out")"
      check "ulimit -u 1: states" 6 "$(grep -c ',no corrida,' "$p/out/runs.csv")"
      sweep "$p" "${grid[@]}" -o out --resume
      check "ulimit -u 1, resumed: status" 0 "$(cat "$p.rc")"
      w=$(fresh processes_whole)
      sweep "$w" "${grid[@]}" -o out
      check_file "ulimit -u 1, resumed: the table" "$w/out/runs.csv" "$p/out/runs.csv"
    else
      check "ulimit -u $limit: status" 0 "$(cat "$p.rc")"
      check "ulimit -u $limit: nothing said" "" "$(cat "$p.err")"
      check "ulimit -u $limit: every run" "6 of 6 runs done in out/: out/runs.csv, out/runs.md, out/sweep.svg" "$(cat "$p.out")"
    fi
  done
fi

# ---- A run that ignores SIGTERM ---------------------------------------------------------
# Interrupted, the sweep gives its runs 2 s to stop, then kills those left
# and says so; on Windows TerminateProcess cannot be ignored.
t=$(fresh stubborn)
if [ "$ON_WINDOWS" = 1 ]; then STANDIN_LOG=$(winpath "$t/started"); export STANDIN_LOG; fi
standin "$t" stubborn "trap '' TERM INT
read -r line
echo \$\$ >>\"$t/started\"
exec sleep 61"
start=$SECONDS
(cd "$t" && exec "$SWEEP" --program ./stubborn -j 2 0.3,1 0.4,1 0.5,1 -o out >"$t.out" 2>"$t.err") &
pid=$!
for _ in $(seq 100); do [ "$(wc -l <"$t/started" 2>/dev/null)" = 2 ] && break; sleep 0.1; done
interrupt INT $pid "$t"
wait $pid
check "ignores SIGTERM: status" 130 "$?"
check "ignores SIGTERM: ended at once" 1 "$((SECONDS - start < 30))"
said="quelmarin-sweep: interrupted: 0 of 3 runs completed (tables out/runs.csv, out/runs.md); to run the other 3 ('a0.3_d1', 'a0.4_d1', 'a0.5_d1'), give the same runs with --resume"
if [ "$ON_WINDOWS" = 1 ]; then
  check "ignores SIGTERM: said" "$said" "$(cat "$t.err")"
else
  check "ignores SIGTERM: said" "quelmarin-sweep: 2 runs still running 2 s after SIGTERM: killed (SIGKILL)
$said" "$(cat "$t.err")"
  while read -r run; do
    if kill -0 "$run" 2>/dev/null; then fail "ignores SIGTERM: run $run left running"; else pass; fi
  done <"$t/started"
fi
check "ignores SIGTERM: the tables" ".quelmarin-sweep runs.csv runs.md" "$(listing "$t/out")"
unset STANDIN_LOG

# ---- More runs at once than one wait takes handles --------------------------------
# WaitForMultipleObjects takes 64 handles: 70 runs that each wait until all
# 70 are running end only if the sweep waits on more than 64 at once.
if [ "$ON_WINDOWS" = 1 ]; then
  k=$(fresh crowd)
  mkdir "$k/here"
  standin "$k" crowd "wait until 70 stand-ins are running, then quelmarin's run"
  STANDIN_CROWD=$(winpath "$k/here")
  export STANDIN_CROWD STANDIN_CROWD_SIZE=70
  sweep "$k" --program ./crowd -j 70 --albedo 0.1:0.7:0.1 --distance 0.5:5:0.5 -o out
  check "-j 70 status" 0 "$(cat "$k.rc")"
  check "-j 70: all at once" 70 "$(find "$k/here" -mindepth 1 -maxdepth 1 | wc -l)"
  check "-j 70: every run" "70 of 70 runs done in out/: out/runs.csv, out/runs.md, out/sweep.svg" "$(cat "$k.out")"
  mapfile -t crowd_runs < <(sed -n '2,$p' "$k/out/runs.csv" | cut -d, -f1-3 | tr ',' ':')
  check "-j 70: as by hand" ok "$(cd "$k" && table_check out , "${crowd_runs[@]}" 2>&1)"
fi

# ---- A folder that takes no new file, for a user who is not root ---------------------
u=$(fresh unwritable)
mkdir "$u/out"
chmod 755 "$u"
chmod 555 "$u/out"
(cd "$u" && as_user "$SWEEP" 0.3,1.5 -o out >"$u.out" 2>"$u.err"; echo $? >"$u.rc")
check "unwritable status" 1 "$(cat "$u.rc")"
check "unwritable message" "quelmarin-sweep: out/.quelmarin-sweep: Permission denied" "$(cat "$u.err")"
check "unwritable: nothing made" "" "$(ls -A "$u/out")"

# ---- A disk that fills ----------------------------------------------------------------
# The runs end well, then the disk is full: the closing line names what
# was written and what was not. A small file system of its own, in a
# mount namespace where one can be had.
d=$(fresh fulldisk)
standin "$d" filler "read -r line
printf '%s\\n' \"\$line\" | \"$Q\" || exit
cat /dev/zero >../../filler 2>/dev/null
exit 0"
cat >"$d/inside.sh" <<EOF
mount -t tmpfs -o size=1m tmpfs "$d/disk" || exit 99
cd "$d/disk" && "$SWEEP" --program "$d/filler" 0.3,1 -o out >"$d.out" 2>"$d.err"
echo \$? >"$d.rc"
ls -A out >"$d.listing"
EOF
mkdir "$d/disk"
if [ "$ON_WINDOWS" = 1 ]; then
  not_run "full disk" "wine's server, outside the test's mount namespace, would write to the real disk"
elif unshare -rm sh "$d/inside.sh" 2>"$d.unshare" || unshare -m sh "$d/inside.sh" 2>>"$d.unshare"; then
  check "full disk status" 1 "$(cat "$d.rc")"
  check "full disk said" "1 of 1 runs done in out/; not written: out/runs.csv, out/runs.md, out/sweep.svg, out/.quelmarin-sweep" "$(cat "$d.out")"
  grep -q "^quelmarin-sweep: out/runs.csv: No space left on device$" "$d.err" && pass ||
    fail "full disk: no reason given: $(head -3 "$d.err")"
else
  not_run "full disk" "no mount namespace here ($(head -1 "$d.unshare"))"
fi

finish
