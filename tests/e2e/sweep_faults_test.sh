#!/usr/bin/env bash
# quelmarin-sweep when runs go wrong: a run that fails among others, a data
# file that is not its run's, runs that end without reading their input,
# a run that floods its standard error, more runs at once than descriptors,
# a folder that takes no file and a disk that fills. Each is that run's
# failure, said, and never a row of another run or a sweep that dies.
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
# -j takes any number, lowered to what the process may open, said once;
# every run goes well.
j=$(fresh jobs)
if [ "$ON_WINDOWS" = 1 ]; then
  not_run "-j 10000" "a limit of descriptors (ulimit -n) has no Windows counterpart: a process may hold 2^24 handles"
else
  (cd "$j" && ulimit -n 256 && "$SWEEP" -j 10000 --albedo 0.1:0.9:0.1 --distance 0.5:15:0.5 -o out \
    >"$j.out" 2>"$j.err"; echo $? >"$j.rc")
  check "-j 10000 status" 0 "$(cat "$j.rc")"
  check "-j 10000 said" "quelmarin-sweep: -j 10000 lowered to 112: this process may open 256 files at once" "$(cat "$j.err")"
  check "-j 10000: every run" "270 of 270 runs done in out/: out/runs.csv, out/runs.md, out/sweep.svg" "$(cat "$j.out")"
fi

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
  check "full disk said" "1 of 1 runs done in out/; not written: out/runs.csv, out/runs.md, out/sweep.svg" "$(cat "$d.out")"
  grep -q "^quelmarin-sweep: out/runs.csv: No space left on device$" "$d.err" && pass ||
    fail "full disk: no reason given: $(head -3 "$d.err")"
else
  not_run "full disk" "no mount namespace here ($(head -1 "$d.unshare"))"
fi

finish
