#!/usr/bin/env bash
# What quelmarin-sweep costs beside doing the same runs by hand, for one
# set of runs (default a grid of 5 albedos by 200 distances, 1000 runs):
#   -j 1, pinned to one CPU    against a plain shell loop of the same runs,
#                              pinned to the same CPU (wall time)
#   the default -j             against xargs -P with as many jobs (wall time)
#   instructions per byte      the sweep process alone (callgrind, its runs
#                              not traced) over the bytes of data file it read
#   read calls per run         the sweep process alone, -j 1 pinned (strace -c:
#                              read, pread64, readv), over the runs
# Times are the median of ROUNDS (default 7) runs of each, taken in turn (A
# B A B ...) so that a drift of the machine falls on both, read off the
# clock in nanoseconds around each. Limits checked: -j 1 within 1.1 times the loop, the default -j no
# slower than xargs -P (within 5 %, the spread of such timings), under 20
# instructions per byte, at most 100 reads per run. Exit status 1 when one
# is exceeded, 2 when a tool is missing.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$top/build}
rounds=${ROUNDS:-7}
cpu=${CPU:-0}
jobs=$(nproc)
for tool in taskset valgrind strace xargs; do
  command -v $tool >/dev/null || { echo "sweep_cost.sh: $tool is needed (make deps)" >&2; exit 2; }
done
[ -x "$build/quelmarin-sweep" ] || QUIET=1 "$top/tools/build.sh" "$build" programs any -DCMAKE_BUILD_TYPE=Release
sweep=$build/quelmarin-sweep
prog=$build/quelmarin
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 2

# The runs, a line each: the albedo, the distance, the folder's name, as the
# sweep names them.
albedos=${ALBEDOS:-0.1:0.5:0.1}
distances=${DISTANCES:-0.1:20:0.1}
"$sweep" --program "$prog" --albedo "$albedos" --distance "$distances" -o probe >/dev/null
sed -n '2,$p' probe/runs.csv | tr -d '\r' | awk -F, '{print $2, $3, $1}' >runs.txt
runs=$(wc -l <runs.txt)
bytes=$(cat probe/*/quelmarin.dat | wc -c)
rm -rf probe

cat >loop.sh <<EOF
#!/bin/sh
# The plain loop: a folder each, the pair on standard input, the console kept.
rm -rf L && mkdir L && cd L || exit 1
while read -r a d n; do
  mkdir "\$n" && (cd "\$n" && printf '%s %s\n' "\$a" "\$d" | "$prog" >consola.txt)
done <"$tmp/runs.txt"
EOF
cat >xargs.sh <<EOF
#!/bin/sh
# The same runs, $jobs at once.
rm -rf X && mkdir X && cd X || exit 1
xargs -P $jobs -L 1 sh -c 'mkdir "\$3" && cd "\$3" && printf "%s %s\n" "\$1" "\$2" | "$prog" >consola.txt' run <"$tmp/runs.txt"
EOF
cat >sweep1.sh <<EOF
#!/bin/sh
rm -rf S && exec "$sweep" --program "$prog" --albedo "$albedos" --distance "$distances" -j 1 -o S >/dev/null
EOF
cat >sweepj.sh <<EOF
#!/bin/sh
rm -rf S && exec "$sweep" --program "$prog" --albedo "$albedos" --distance "$distances" -o S >/dev/null
EOF
chmod +x loop.sh xargs.sh sweep1.sh sweepj.sh

# seconds PINNING SCRIPT: wall seconds of one run.
seconds() {
  local start end
  start=$(date +%s%N)
  # shellcheck disable=SC2086  # the command and its words
  $1 "./$2" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f\n", (b - a) / 1e9}'
}
median() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
# pair A B PINNING: the median wall time of each, taken in turn.
pair() {
  : >a.times; : >b.times
  seconds "$3" "$1" >/dev/null; seconds "$3" "$2" >/dev/null  # warm-up
  for _ in $(seq "$rounds"); do
    seconds "$3" "$1" >>a.times
    seconds "$3" "$2" >>b.times
  done
  echo "$(median <a.times) $(median <b.times)"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
over() { awk -v r="$1" -v limit="$2" 'BEGIN {exit !(r > limit)}'; }

status=0
echo "runs: $runs ($albedos by $distances), data files read: $bytes bytes"
read -r s l <<<"$(pair sweep1.sh loop.sh "taskset -c $cpu")"
r=$(ratio "$s" "$l")
echo "-j 1 on CPU $cpu: sweep ${s} s, plain loop ${l} s, ratio $r (limit 1.10)"
over "$r" 1.10 && status=1
read -r s x <<<"$(pair sweepj.sh xargs.sh "")"
r=$(ratio "$s" "$x")
echo "-j $jobs: sweep ${s} s, xargs -P $jobs ${x} s, ratio $r (limit 1.05)"
over "$r" 1.05 && status=1

rm -rf S
env -i PATH="$PATH" LC_ALL=C valgrind --tool=callgrind --trace-children=no \
  --callgrind-out-file=cg.out "$sweep" --program "$prog" --albedo "$albedos" \
  --distance "$distances" -j 1 -o S >/dev/null 2>valgrind.err
ir=$(sed -n 's/.*I *refs: *//p' valgrind.err | tr -d ,)
per_byte=$(awk -v i="$ir" -v b="$bytes" 'BEGIN {printf "%.1f", i / b}')
echo "instructions of the sweep process: $ir, $per_byte a byte of data file (limit 20)"
over "$per_byte" 20 && status=1

rm -rf S
taskset -c "$cpu" strace -c -U calls -e trace=read,pread64,readv,preadv -o strace.out \
  "$sweep" --program "$prog" --albedo "$albedos" --distance "$distances" -j 1 -o S >/dev/null
reads=$(awk '$NF == "total" {print $1}' strace.out)
per_run=$(awk -v r="$reads" -v n="$runs" 'BEGIN {printf "%.1f", r / n}')
echo "read calls of the sweep process: $reads, $per_run a run (limit 100)"
over "$per_run" 100 && status=1
exit $status
