#!/usr/bin/env bash
# quelmarin-sweep over an earlier sweep: kept unless --force replaces it,
# and --force takes away only what a sweep made; Ctrl-C keeps the runs
# completed, writes the tables and says how to go on; --resume runs only
# what is missing, and ends with the tables of a sweep never interrupted.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sweep_lib.sh"

# fingerprint DIR: every file under DIR with its size, time and sum.
fingerprint() {
  (cd "$1" && find . -type f | sort | while read -r f; do
     echo "$f $(stat -c '%s %Y' "$f") $(md5sum <"$f" | cut -c1-32)"
   done)
}

# ---- An earlier sweep, and --force --------------------------------------------------
e=$(fresh earlier)
sweep "$e" 0.3,1.5 0.1,1 -o s
check "first sweep status" 0 "$(cat "$e.rc")"
sweep "$e" 0.5,2 -o s
check "earlier sweep status" 2 "$(cat "$e.rc")"
check "earlier sweep message" "quelmarin-sweep: s: holds an earlier sweep; --resume completes it, --force replaces it, or choose another folder with -o" "$(cat "$e.err")"
check "earlier sweep kept" ".quelmarin-sweep a0.1_d1 a0.3_d1.5 runs.csv runs.md sweep.svg" "$(listing "$e/s")"
sweep "$e" 0.5,2 -o s --force
check "forced sweep status" 0 "$(cat "$e.rc")"
check "forced sweep: the earlier runs gone" ".quelmarin-sweep a0.5_d2 runs.csv runs.md sweep.svg" "$(listing "$e/s")"
mkdir "$e/other" && echo mine >"$e/other/notes.txt"
sweep "$e" 0.5,2 -o other --force
check "folder of other files status" 2 "$(cat "$e.rc")"
check "folder of other files message" "quelmarin-sweep: other: holds files of no sweep; choose another folder with -o" "$(cat "$e.err")"
check "folder of other files kept" "notes.txt" "$(ls -A "$e/other")"
sweep "$e" 0.5,2 -o fresh --resume
check "nothing to resume status" 2 "$(cat "$e.rc")"
check "nothing to resume message" "quelmarin-sweep: fresh: holds no sweep to resume" "$(cat "$e.err")"

# A file of the user's among a sweep's: --force refuses, naming it, and
# removes nothing, wherever it is.
for place in "s/a0.5_d2/notas.txt" "s/notas.txt"; do
  before=$(fingerprint "$e/s")
  echo mine >"$e/$place"
  sweep "$e" 0.3,1 -o s --force
  check "user's file $place: status" 2 "$(cat "$e.rc")"
  check "user's file $place: message" "quelmarin-sweep: $place: not made by a sweep; nothing was removed (move it away, or choose another folder with -o)" "$(cat "$e.err")"
  rm "$e/$place"
  check "user's file $place: nothing removed" "$before" "$(fingerprint "$e/s")"
done
# The marker is never followed through a link: a link planted there is
# refused, and the file it names left as it was.
echo precious >"$e/precious.txt"
mkdir "$e/planted" && ln -s ../precious.txt "$e/planted/.quelmarin-sweep"
sweep "$e" 0.3,1 -o planted --force
check "planted marker status" 2 "$(cat "$e.rc")"
check "planted marker message" "quelmarin-sweep: planted/.quelmarin-sweep: a symbolic link, not a sweep's own file" "$(cat "$e.err")"
check "planted marker: its target kept" precious "$(cat "$e/precious.txt")"

# The marker is data, never an authority: one that names a folder no plan
# makes, or that is not a regular file with one name, is refused with its
# reason under --force and --resume alike; nothing is removed, and the
# files outside that it names, or whose name it shares, are left as they were.
# Each case: NAME|the marker tampered with (as m, in the sweep's folder)|the reason.
t=$(fresh tampered)
mkdir "$t/fuera" && echo theirs >"$t/fuera/quelmarin.dat" && echo theirs >"$t/fuera/consola.txt"
echo precious >"$t/precious.txt"
outside() { cat "$t/fuera/quelmarin.dat" "$t/fuera/consola.txt" "$t/precious.txt" | tr '\n' ' '; }
line() { printf 'hecha\t%s\t0.3\t1\n' "$1" >>m; }
# A name is quoted whole up to 40 bytes, the first 32 of a longer one.
long_name="'$t/fuera'"
[ ${#long_name} -gt 42 ] && long_name="'$(cut -c1-32 <<<"$t/fuera")…' ($((${#t} + 6)) characters)"
for c in "up|line ../fuera|line 4: not a run of a sweep's: name '../fuera' holds a path separator" \
         "absolute|line $t/fuera|line 4: not a run of a sweep's: name $long_name holds a path separator" \
         "dot dot|line ..|line 4: not a run of a sweep's: name '..' holds '..' or is '.'" \
         "older marker|echo ../fuera >m|line 1: not a run of a sweep's: name '../fuera' holds a path separator" \
         "hard link|rm m && ln ../precious.txt m|a file of 2 names (a hard link), not a sweep's own" \
         "FIFO|rm m && mkfifo m|not a file, not a sweep's own" \
         "folder|rm m && mkdir m|a folder, not a sweep's own file"; do
  IFS='|' read -r name how said <<<"$c"
  if [ "$ON_WINDOWS" = 1 ] && [ "$name" = FIFO ]; then
    not_run "tampered marker: FIFO" "Windows has no FIFO"
    continue
  fi
  case $said in line*) said="$said; nothing was removed" ;; esac
  for mode in --force --resume; do
    out=s_${name// /_}
    rm -rf "${t:?}/$out" && sweep "$t" 0.3,1.5 0.1,1 -o "$out"
    (cd "$t/$out" && mv .quelmarin-sweep m && eval "$how" && mv m .quelmarin-sweep)
    before=$(fingerprint "$t/$out")$(outside)
    sweep "$t" 0.3,1.5 0.1,1 -o "$out" "$mode"
    check "tampered marker, $name, $mode: status" 2 "$(cat "$t.rc")"
    check "tampered marker, $name, $mode: said" "quelmarin-sweep: $out/.quelmarin-sweep: $said" "$(cat "$t.err")"
    check "tampered marker, $name, $mode: nothing touched" "$before" "$(fingerprint "$t/$out")$(outside)"
  done
done

# Each output onto each file read: the closing line on the file of runs or
# the catalogue (appended to, or read from standard input), and an earlier
# sweep's tables, marker or run's files that are one of them (a hard link),
# for --force and --resume alike. Refused, naming both, before anything is
# written or removed.
o=$(fresh onto_inputs)
printf '0.3 1.5 uno\n0.1 1 dos\n' >"$o/runs.txt"
cp "$ROOT/data/cuerpos.csv" "$o/c.csv"
cp "$o/runs.txt" "$o.runs.txt" && cp "$o/c.csv" "$o.c.csv"
sweep "$o" -f runs.txt -o s
check "onto inputs: the earlier sweep" 0 "$(cat "$o.rc")"
both_kept() {  # both_kept NAME: the file of runs and the catalogue as they were
  check_file "$1: runs.txt kept" "$o.runs.txt" "$o/runs.txt"
  check_file "$1: c.csv kept" "$o.c.csv" "$o/c.csv"
}
out_advice="send standard output elsewhere"
while IFS='|' read -r args from appended refusal; do
  read -ra words <<<"$args"
  (cd "$o" && "$SWEEP" "${words[@]}" <"${from:-/dev/null}" >>"$appended" 2>"$o.err"; echo $? >"$o.rc")
  check "$args >>$appended: status" 1 "$(cat "$o.rc")"
  check "$args >>$appended: message" "quelmarin-sweep: $refusal" "$(cat "$o.err")"
  check "$args >>$appended: nothing made" "c.csv runs.txt s" "$(listing "$o")"
  both_kept "$args >>$appended"
done <<EOF
-f runs.txt -o t||runs.txt|(standard output): is the runs file being read (runs.txt); $out_advice
-f - -o t|runs.txt|runs.txt|(standard output): is the runs file being read (standard input); $out_advice
--cuerpos tierra --catalogo c.csv -o t||c.csv|(standard output): is the catalogue being read (c.csv); $out_advice
EOF
for target in runs.csv runs.md sweep.svg .quelmarin-sweep uno/quelmarin.dat uno/consola.txt; do
  for input in runs.txt:"the runs file" c.csv:"the catalogue"; do
    for mode in --force --resume; do
      rm -rf "$o/t" && cp -a "$o/s" "$o/t" && ln -f "$o/${input%%:*}" "$o/t/$target"
      before=$(fingerprint "$o/t")
      sweep "$o" -f runs.txt --catalogo c.csv -o t $mode
      name="$target as ${input%%:*} $mode"
      check "$name: status" 1 "$(cat "$o.rc")"
      check "$name: message" "quelmarin-sweep: t/$target: is ${input#*:} being read (${input%%:*}); choose another folder with -o" "$(cat "$o.err")"
      check "$name: nothing written or removed" "$before" "$(fingerprint "$o/t")"
      both_kept "$name"
    done
  done
done

# ---- Ctrl-C, then --resume ----------------------------------------------------------
# The stand-in's sleepers, counted from /proc (a minimal root has no pgrep):
# on Windows the stand-ins alive, as wine names them.
sleepers() {
  local n=0 f program=sleep argument=61 first second
  [ "$ON_WINDOWS" = 1 ] && program=$(winpath "$c/slow.exe") argument=
  for f in /proc/[0-9]*/cmdline; do
    { IFS= read -r -d '' first && { IFS= read -r -d '' second || second=; }; } 2>/dev/null <"$f" || continue
    [ "$first" = "$program" ] && [ "$second" = "$argument" ] && n=$((n + 1))
  done
  echo $n
}
c=$(fresh interrupt)
if [ "$ON_WINDOWS" = 1 ]; then STANDIN_LOG=$(winpath "$c/started"); export STANDIN_LOG; fi
# Two pairs run at once; the others sleep until they are stopped.
standin "$c" slow "read -r line
echo \"\$line\" >>\"$c/started\"
case \$line in \"0.3 1.5\"|\"0.5 2\") printf '%s\\n' \"\$line\" | \"$Q\"; exit ;; esac
exec sleep 61"
standin "$c" logged "read -r line
echo \"\$line\" >>\"$c/started\"
printf '%s\\n' \"\$line\" | exec \"$Q\""
runs=("0.3,1.5" "0.1,1" "0.2,1" "0.5,2" "0.4,1" "0.6,1")
(cd "$c" && exec "$SWEEP" --program ./slow -j 3 "${runs[@]}" -o out >"$c.out" 2>"$c.err") &
pid=$!
# Five started (at most three at once) is both quick runs ended: then the
# three running are asleep.
for _ in $(seq 100); do
  [ -s "$c/out/a0.3_d1.5/quelmarin.dat" ] && [ -s "$c/out/a0.5_d2/quelmarin.dat" ] &&
    [ "$(wc -l <"$c/started" 2>/dev/null)" = 5 ] && [ "$(sleepers)" -ge 3 ] && break
  sleep 0.1
done
check "interrupt: the runs started asleep" 3 "$(sleepers)"
# A second sweep into the folder in use is refused, by the marker's lock,
# before it removes or runs anything.
(cd "$c" && "$SWEEP" --program ./logged "${runs[@]}" -o out --force >"$c.second.out" 2>"$c.second.err"
 echo $? >"$c.second.rc")
check "second sweep status" 1 "$(cat "$c.second.rc")"
check "second sweep message" "quelmarin-sweep: out: another sweep is running in it" "$(cat "$c.second.err")"
check "second sweep: nothing started" 5 "$(wc -l <"$c/started")"
check_file "second sweep: the first one's run kept" "$(by_hand lock "0.3 1.5")/quelmarin.dat" "$c/out/a0.3_d1.5/quelmarin.dat"
sleep 0.5
interrupt INT $pid "$c"
wait $pid
check "interrupted status" 130 "$?"
check "interrupted message" "quelmarin-sweep: interrupted: 2 of 6 runs completed (tables out/runs.csv, out/runs.md); to run the other 4 ('a0.1_d1', 'a0.2_d1', 'a0.4_d1' and 1 more), give the same runs with --resume" "$(cat "$c.err")"
check "interrupted: no run left" 0 "$(sleepers)"
check "interrupted: only completed runs" ".quelmarin-sweep a0.3_d1.5 a0.5_d2 runs.csv runs.md" "$(listing "$c/out")"
check "interrupted: states" "hecha no corrida no corrida hecha no corrida no corrida" \
  "$(sed -n '2,$p' "$c/out/runs.csv" | tr -d '\r' | cut -d, -f10 | tr '\n' ' ' | sed 's/ $//')"
check "interrupted: completed rows" '| a0.5\_d2 | 0.5 | 2 | 165.8 | 197.1 | 17.48 µm | 14.70 µm | 7.280 µm | 6.005 µm | hecha | out/a0.5\_d2 |' \
  "$(grep -F '| a0.5\_d2 ' "$c/out/runs.md")"
# Other runs, or --resume with --force, are refused.
sweep "$c" --program ./logged 0.3,1.5 0.1,1 -o out --resume
check "resume of other runs: status" 2 "$(cat "$c.rc")"
check "resume of other runs: message" "quelmarin-sweep: out: holds a sweep of other runs (it has 6 runs, here 2); --resume takes the same runs as it, --force replaces it" "$(cat "$c.err")"
before=$(fingerprint "$c/out/a0.3_d1.5")$(fingerprint "$c/out/a0.5_d2")
: >"$c/started"
sweep "$c" --program ./logged -j 3 "${runs[@]}" -o out --resume
check "resumed status" 0 "$(cat "$c.rc")"
check "resumed: only the missing runs started" "0.1 1
0.2 1
0.4 1
0.6 1" "$(sort "$c/started")"
check "resumed: the completed runs untouched" "$before" "$(fingerprint "$c/out/a0.3_d1.5")$(fingerprint "$c/out/a0.5_d2")"
whole=$(fresh whole)
sweep "$whole" "${runs[@]}" -o out
for t in runs.csv runs.md sweep.svg; do
  check_file "resumed: $t as a sweep never interrupted" "$whole/out/$t" "$c/out/$t"
done
# A completed run whose data file no longer passes is run again.
cp "$(by_hand changed "0.9 9")/quelmarin.dat" "$c/out/a0.2_d1/quelmarin.dat"
: >"$c/started"
sweep "$c" --program ./logged "${runs[@]}" -o out --resume
check "changed file: status" 0 "$(cat "$c.rc")"
check "changed file: said" "quelmarin-sweep: out/a0.2_d1/quelmarin.dat is not the file its run wrote; it runs again" "$(cat "$c.err")"
check "changed file: run again" "0.2 1" "$(cat "$c/started")"
check_file "changed file: the table as before" "$whole/out/runs.csv" "$c/out/runs.csv"

# A kept folder must hold its own run: two folders swapped, and one a
# student ran again by hand with another pair (its console saved as
# consola.txt), each file whole and its console's. They run again, said,
# and counted in the closing line; the tables as a sweep's never interrupted.
(cd "$c/out" && mv a0.1_d1 x && mv a0.4_d1 a0.1_d1 && mv x a0.4_d1)
(cd "$c/out/a0.6_d1" && printf '0.6 1.01\n' | "$Q" >consola.txt 2>/dev/null)
: >"$c/started"
sweep "$c" --program ./logged "${runs[@]}" -o out --resume
check "not their runs: status" 0 "$(cat "$c.rc")"
check "not their runs: said" "quelmarin-sweep: out/a0.1_d1/quelmarin.dat is the run of another pair: it reads back as 0.4 1, not 0.1 1; it runs again
quelmarin-sweep: out/a0.4_d1/quelmarin.dat is the run of another pair: it reads back as 0.1 1, not 0.4 1; it runs again
quelmarin-sweep: out/a0.6_d1/quelmarin.dat is the run of another pair: it reads back as 0.6 1.01, not 0.6 1; it runs again" "$(cat "$c.err")"
check "not their runs: run again" "0.1 1
0.4 1
0.6 1" "$(sort "$c/started")"
check "not their runs: counted" "6 of 6 runs done in out/, 3 redone: out/runs.csv, out/runs.md, out/sweep.svg" "$(cat "$c.out")"
for t in runs.csv runs.md sweep.svg; do
  check_file "not their runs: $t as a sweep never interrupted" "$whole/out/$t" "$c/out/$t"
done
# Where the file cannot tell the pair, its temperatures and its floor must
# be the pair's. Albedo 0 at 1 AU and 0.19 at 0.9 AU have the same
# temperatures to the last digit but one, and only one reflects: swapped,
# each is told by its reflected light; albedo 0 at 3 AU, by hand in 0,2's
# folder, by its temperatures.
z=$(fresh albedo0)
zero=("0,1" "0.19,0.9" "0,2")
sweep "$z" "${zero[@]}" -o out
sweep "$z" "${zero[@]}" -o whole
(cd "$z/out" && mv a0_d1 x && mv a0.19_d0.9 a0_d1 && mv x a0.19_d0.9)
(cd "$z/out/a0_d2" && printf '0 3\n' | "$Q" >consola.txt 2>/dev/null)
sweep "$z" "${zero[@]}" -o out --resume
check "albedo 0: status" 0 "$(cat "$z.rc")"
check "albedo 0: said" "quelmarin-sweep: out/a0_d1/quelmarin.dat is the run of another pair: it reads back as 0.19 0.9, not 0 1; it runs again
quelmarin-sweep: out/a0.19_d0.9/quelmarin.dat is the run of another pair: its reflected light is all at the floor, and that of 0.19 0.9 is not; it runs again
quelmarin-sweep: out/a0_d2/quelmarin.dat is the run of another pair: its temperatures are not those of 0 2; it runs again" "$(cat "$z.err")"
check "albedo 0: counted" "3 of 3 runs done in out/, 3 redone: out/runs.csv, out/runs.md, out/sweep.svg" "$(cat "$z.out")"
check "albedo 0: the table as never swapped" "$(sed 's/whole/out/g' "$z/whole/runs.csv")" "$(cat "$z/out/runs.csv")"
sweep "$z" "${zero[@]}" -o out --resume
check "albedo 0: its own runs kept" "3 of 3 runs done in out/: out/runs.csv, out/runs.md, out/sweep.svg" "$(cat "$z.err")$(cat "$z.out")"

# Infinite temperatures (a distance whose inverse square overflows) are
# near nothing but themselves: swapped with a finite run, both run again.
inf=("0,1" "0.5,1e-200")
sweep "$z" "${inf[@]}" -o inf
(cd "$z/inf" && mv a0_d1 x && mv a0.5_d1e-200 a0_d1 && mv x a0.5_d1e-200)
sweep "$z" "${inf[@]}" -o inf --resume
check "infinite temperatures swapped: counted" "2 of 2 runs done in inf/, 2 redone: inf/runs.csv, inf/runs.md, inf/sweep.svg" "$(cat "$z.out")"

# What a kept folder holds instead of a run's files is never read through:
# a FIFO (which would hold the read-back up for ever) or a link to a run's
# file elsewhere. Said, nothing removed, the file elsewhere as it was.
mkdir -p "$z/elsewhere"
for how in fifo link; do
  [ "$ON_WINDOWS" = 1 ] && { not_run "kept folder's data file a $how" "a FIFO and a POSIX link"; continue; }
  rm -rf "$z/k" && sweep "$z" 0.3,1.5 -o k && cp "$z/k/a0.3_d1.5/quelmarin.dat" "$z/elsewhere/quelmarin.dat"
  rm "$z/k/a0.3_d1.5/quelmarin.dat"
  case $how in
    fifo) mkfifo "$z/k/a0.3_d1.5/quelmarin.dat" ;;
    link) ln -s "$z/elsewhere/quelmarin.dat" "$z/k/a0.3_d1.5/quelmarin.dat" ;;
  esac
  before=$(fingerprint "$z/k")$(cksum <"$z/elsewhere/quelmarin.dat")
  (cd "$z" && timeout 60 "$SWEEP" 0.3,1.5 -o k --resume >"$z.out" 2>"$z.err"; echo $? >"$z.rc")
  check "kept folder's data file a $how: status" 2 "$(cat "$z.rc")"
  check "kept folder's data file a $how: said" "quelmarin-sweep: k/a0.3_d1.5/quelmarin.dat: not a file a run writes; it runs again
quelmarin-sweep: k/a0.3_d1.5/quelmarin.dat: not made by a sweep; nothing was removed (move it away, or choose another folder with -o)" "$(cat "$z.err")"
  check "kept folder's data file a $how: nothing touched" "$before" "$(fingerprint "$z/k")$(cksum <"$z/elsewhere/quelmarin.dat")"
done

# A marker an editor saved with CR LF is read as written; one that cannot
# be written back is said, and the sweep does not end as a whole one.
rm -rf "$z/k" && sweep "$z" 0.3,1.5 -o k
sed -i 's/$/\r/' "$z/k/.quelmarin-sweep"
sweep "$z" 0.3,1.5 -o k --resume
check "marker with CR LF: kept" "0 1 of 1 runs done in k/: k/runs.csv, k/runs.md, k/sweep.svg" "$(cat "$z.rc") $(cat "$z.err")$(cat "$z.out")"
mkdir "$z/k/.quelmarin-sweep.tmp"
sweep "$z" 0.3,1.5 -o k --resume
check "marker not written: status" 1 "$(cat "$z.rc")"
check "marker not written: said" "1 of 1 runs done in k/: k/runs.csv, k/runs.md, k/sweep.svg; not written: k/.quelmarin-sweep" "$(cat "$z.out")"

# Its own run always passes, at the edges of what the file tells: an albedo
# too small to leave the floor, one a hair below 1, 1 itself (no
# temperature), a pair whose last digits the file's ten barely hold.
edges=("1e-200,1" "0.999999999999,0.01" "1,1" "0.123456789,2.98765432" "0.5,60000")
sweep "$z" "${edges[@]}" -o edges
sweep "$z" "${edges[@]}" -o edges --resume
check "edges: every run kept" "5 of 5 runs done in edges/: edges/runs.csv, edges/runs.md, edges/sweep.svg" "$(cat "$z.err")$(cat "$z.out")"

# After an interrupt --force replaces the sweep, the runs never started too.
# SIGTERM has no Windows counterpart: there it is Ctrl-C again.
f=$(fresh forced)
(cd "$f" && exec "$SWEEP" --program "$c/slow" -j 2 "${runs[@]}" -o out >"$f.out" 2>"$f.err") &
pid=$!
for _ in $(seq 100); do [ "$(sleepers)" -ge 1 ] && break; sleep 0.1; done
if [ "$ON_WINDOWS" = 1 ]; then
  interrupt INT $pid "$f"
  not_run "SIGTERM" "no Windows counterpart; Ctrl-Break, which wine cannot send, sets the flag Ctrl-C sets"
else
  kill -TERM $pid
fi
wait $pid
check "terminated status" 130 "$?"
sweep "$f" "${runs[@]}" -o out --force
check "forced after an interrupt: status" 0 "$(cat "$f.rc")"
check_file "forced after an interrupt: the table" "$whole/out/runs.csv" "$f/out/runs.csv"

finish
