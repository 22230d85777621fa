#!/usr/bin/env bash
# How quelmarin-plot writes its image end to end: images that cannot be
# written, written at once, with no temporary file to be seen (under
# strace), a data file a run is still writing, and on Windows its names and
# its console.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/plot_lib.sh"

# The worked example's data file, and its picture and summary.
d=$(data_run example "0.3,1.5")
plot "$d"

# ---- Images that cannot be written ----------------------------------------------
# Under wine /dev/full is Z:\dev\full, a device as Windows sees one.
f=$(fresh full)
cp "$d/quelmarin.dat" "$f/"
plot "$f" -o /dev/full
check "full disk status" 1 "$(cat "$f.rc")"
check "full disk message" "quelmarin-plot: /dev/full: No space left on device" "$(cat "$f.err")"
check "full disk no summary" "" "$(cat "$f.out")"
(cd "$f" && "$PLOT" >/dev/full 2>"$f.err2"; echo $? >"$f.rc2")
check "full stdout status" 1 "$(cat "$f.rc2")"
check "full stdout message" "quelmarin-plot: (standard output): No space left on device" "$(cat "$f.err2")"
if [ "$ON_WINDOWS" = 1 ]; then
  not_run readonly_dir "a folder's mode means nothing to wine run as root"
else
  p=$(fresh readonly_dir)
  mkdir "$p/out" && cp "$d/quelmarin.dat" "$p/" && chmod 555 "$p/out"
  (cd "$p" && as_user "$PLOT" -o out/x.svg >"$p.out" 2>"$p.err"; echo $? >"$p.rc")
  check "read-only folder status" 1 "$(cat "$p.rc")"
  check "read-only folder message" "quelmarin-plot: out/x.svg: Permission denied" "$(cat "$p.err")"
  check "read-only folder untouched" "" "$(ls -A "$p/out")"
fi
i=$(fresh itself)
cp "$d/quelmarin.dat" "$i/"
plot "$i" -o quelmarin.dat
check "itself status" 1 "$(cat "$i.rc")"
check "itself message" "quelmarin-plot: quelmarin.dat: is the data file being read; choose another image name with -o" \
  "$(cat "$i.err")"
check_file "itself data kept" "$d/quelmarin.dat" "$i/quelmarin.dat"
# A folder, or a device, in the image's place.
v=$(fresh image_folder)
cp "$d/quelmarin.dat" "$v/" && mkdir "$v/quelmarin.svg"
plot "$v"
check "image folder status" 1 "$(cat "$v.rc")"
check "image folder message" "quelmarin-plot: quelmarin.svg: Is a directory" "$(cat "$v.err")"
check "image folder untouched" "quelmarin.dat quelmarin.svg" "$(listing "$v")"
check "image folder empty" "" "$(ls -A "$v/quelmarin.svg")"
null=/dev/null
[ "$ON_WINDOWS" = 1 ] && null=NUL
plot "$v" -o $null
check "image $null status" 0 "$(cat "$v.rc")"
check "image $null summary" "quelmarin.dat: imagen en $null" "$(head -1 "$v.out")"
check "image $null nothing made" "quelmarin.dat quelmarin.svg" "$(listing "$v")"
# An existing image is replaced whole, keeping its mode.
r=$(fresh replace)
cp "$d/quelmarin.dat" "$r/" && printf 'old\n' >"$r/quelmarin.svg" && chmod 640 "$r/quelmarin.svg"
plot "$r"
check "replace status" 0 "$(cat "$r.rc")"
check_file "replace picture" "$d/quelmarin.svg" "$r/quelmarin.svg"
if [ "$ON_WINDOWS" = 1 ]; then
  not_run "replace mode" "Windows has no mode to keep; wine gives a new file its own"
else
  check "replace mode" "640" "$(stat -c %a "$r/quelmarin.svg")"
fi
check "replace no stray files" "quelmarin.dat quelmarin.svg" "$(listing "$r")"

# A failed write leaves the old image whole, also through a symbolic link,
# and no temporary file behind. Under wine, the Unix links stand for
# Windows ones (followed when opened), and a write beyond the size limit
# fails with wine's own reason.
x=$(fresh too_big)
cp "$d/quelmarin.dat" "$x/" && printf 'old\n' >"$x/real.svg" && ln -s real.svg "$x/link.svg"
printf 'old\n' >"$x/plain.svg"
reason="File too large"
[ "$ON_WINDOWS" = 1 ] && reason="Invalid argument"
for out in plain.svg link.svg; do
  # Started here, wine's server would keep the limit: have it running.
  [ "$ON_WINDOWS" = 1 ] && "$PLOT" -h >/dev/null
  (cd "$x" && trap '' XFSZ && ulimit -f 20 && "$PLOT" -o $out >"$x.out" 2>"$x.err"; echo $? >"$x.rc")
  check "too big $out status" 1 "$(cat "$x.rc")"
  check "too big $out message" "quelmarin-plot: $out: $reason" "$(cat "$x.err")"
done
check "too big plain kept" "old" "$(cat "$x/plain.svg")"
check "too big linked file kept" "old" "$(cat "$x/real.svg")"
check "too big no stray files" "link.svg plain.svg quelmarin.dat real.svg" "$(listing "$x")"
if [ "$ON_WINDOWS" = 1 ]; then
  not_run "too big dangling" "wine does not show a dangling Unix link as a link"
else
  ln -s made_big.svg "$x/dangling_big.svg"
  (cd "$x" && trap '' XFSZ && ulimit -f 20 && "$PLOT" -o dangling_big.svg >"$x.out" 2>"$x.err"; echo $? >"$x.rc")
  check "too big dangling status" 1 "$(cat "$x.rc")"
  check "too big dangling nothing left" "dangling_big.svg link.svg plain.svg quelmarin.dat real.svg" \
    "$(listing "$x")"
  rm "$x/dangling_big.svg"
fi
plot "$x" -o link.svg
check "through a link status" 0 "$(cat "$x.rc")"
[ -L "$x/link.svg" ] && pass || fail "the link was replaced by a file"
check_file "through a link picture" "$d/quelmarin.svg" "$x/real.svg"
if [ "$ON_WINDOWS" = 1 ]; then
  not_run "dangling link" "wine does not show a dangling Unix link as a link"
else
  ln -s made.svg "$x/dangling.svg"
  plot "$x" -o dangling.svg
  check "dangling link status" 0 "$(cat "$x.rc")"
  [ -L "$x/dangling.svg" ] && pass || fail "the dangling link was replaced"
  check_file "dangling link picture" "$d/quelmarin.svg" "$x/made.svg"
fi
# A name as long as a folder allows.
long=$(printf 'a%.0s' $(seq 251)).svg
plot "$x" -o "$long"
check "long name status" 0 "$(cat "$x.rc")"
check_file "long name picture" "$d/quelmarin.svg" "$x/$long"
rm -f "$x/$long"
# Standard output under another name: the image is appended as it stands
# and the summary goes to standard error.
for alias in /dev/stdout log.txt; do
  if [ "$ON_WINDOWS" = 1 ]; then
    # One that a Windows shell redirected (wine cmd /c ... >>log.txt) it can.
    not_run "$alias" "wine knows no volume for a standard handle made of a Linux descriptor"
    continue
  fi
  printf 'earlier\n' >"$x/log.txt"
  (cd "$x" && "$PLOT" -o $alias >>log.txt 2>"$x.err"; echo $? >"$x.rc")
  check "$alias status" 0 "$(cat "$x.rc")"
  check "$alias earlier kept" "earlier" "$(head -1 "$x/log.txt")"
  tail -n +2 "$x/log.txt" >"$x.appended"
  check_file "$alias picture" "$d/quelmarin.svg" "$x.appended"
  check "$alias summary on stderr" "quelmarin.dat: imagen en $alias" "$(head -1 "$x.err")"
done
# A read-only image is kept. Under wine a file of mode 444 has the read-only
# attribute, whoever runs it.
k=$(fresh read_only_image)
cp "$d/quelmarin.dat" "$k/" && printf 'old\n' >"$k/quelmarin.svg" && chmod 444 "$k/quelmarin.svg"
user=as_user
[ "$ON_WINDOWS" = 1 ] && user=
(cd "$k" && $user "$PLOT" >"$k.out" 2>"$k.err"; echo $? >"$k.rc")
check "read-only image status" 1 "$(cat "$k.rc")"
check "read-only image message" "quelmarin-plot: quelmarin.svg: Permission denied" "$(cat "$k.err")"
check "read-only image kept" "old" "$(cat "$k/quelmarin.svg")"
# Records ended by CR CR LF (a file converted twice) read as the others.
c=$(fresh crcrlf)
sed 's/\r$/\r\r/' "$d/quelmarin.dat" >"$c/quelmarin.dat"
plot "$c"
check "CR CR LF status" 0 "$(cat "$c.rc")"
check_file "CR CR LF picture" "$d/quelmarin.svg" "$c/quelmarin.svg"

# ---- Images written at once --------------------------------------------------------
# Companions writing into one folder at once leave exactly their images,
# each whole: no temporary file, and none taken for another run's. Round 1
# makes the images, round 2 replaces them; then all write one name.
a=$(fresh at_once)
bodies="a b c d e f g h"
for b in $bodies; do cp "$d/quelmarin.dat" "$a/$b.dat"; done
# together ARGS...: one companion per body in $a at once, % in ARGS its
# name, started as ${launch[@]}; 0 if all did.
launch=("$PLOT")
together() {
  local pids="" st=0 b p
  for b in $bodies; do
    (cd "$a" && exec "${launch[@]}" "${@//%/$b}" >"$a.$b.out" 2>"$a.$b.err") &
    pids="$pids $!"
  done
  for p in $pids; do wait "$p" || st=1; done
  return $st
}
for round in 1 2; do
  together %.dat && pass || fail "at once round $round: $(cat "$a".*.err)"
  check "at once round $round names" \
    "a.dat a.svg b.dat b.svg c.dat c.svg d.dat d.svg e.dat e.svg f.dat f.svg g.dat g.svg h.dat h.svg" \
    "$(listing "$a")"
  for b in $bodies; do check_file "at once round $round $b.svg" "$d/quelmarin.svg" "$a/$b.svg"; done
done
rm -f "$a"/*.svg
together %.dat -o shared.svg && pass || fail "at once onto one name: $(cat "$a".*.err)"
check "at once onto one name names" "a.dat b.dat c.dat d.dat e.dat f.dat g.dat h.dat shared.svg" "$(listing "$a")"
check_file "at once onto one name picture" "$d/quelmarin.svg" "$a/shared.svg"

# ---- No temporary file to be seen -------------------------------------------------
# On Linux the image is written into a file with no name in its folder
# (O_TMPFILE) and given its name only once whole and flushed: linked at
# the image's name, or, to replace an old image, at a name of the run's own
# that a rename moves at once. strace shows it: no file is made by name,
# every byte is written before the first link. Where the folder's file
# system has no unnamed files, or they cannot be linked, a named temporary
# file instead, removed by the run on a failure.
if [ "$ON_WINDOWS" = 1 ]; then
  not_run unnamed_image "Windows has no file without a name: the image goes through a named temporary file"
else
  # LeakSanitizer cannot run under a tracer: off for this part of a
  # sanitizer build's run.
  saved_asan=${ASAN_OPTIONS-}
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  t=$(fresh unnamed)
  cp "$d/quelmarin.dat" "$t/"
  traced() {  # traced NAME STRACE_ARGS... -- ARGS...: the companion in $t under strace; $t.NAME.trace
    local name=$1 opts=()
    shift
    while [ "$1" != -- ]; do opts+=("$1"); shift; done
    shift
    (cd "$t" && strace -f -qq -o "$t.$name.trace" "${opts[@]}" "$PLOT" "$@" >"$t.out" 2>"$t.err"
     echo $? >"$t.rc")
  }
  calls=openat,open,creat,write,fsync,linkat,link,rename,renameat,renameat2,unlink,unlinkat
  line_of() { grep -n -m1 -- "$2" "$1" | cut -d: -f1; }
  last_line_of() { grep -n -- "$2" "$1" | tail -1 | cut -d: -f1; }
  # unnamed NAME KIND: the trace shows the image written unnamed, then named
  # at the image (new) or at one name of its own moved over it (replace).
  unnamed() {
    local tr=$t.$1.trace fd
    fd=$(grep -m1 'O_TMPFILE' "$tr" | sed -n 's/.*) = \([0-9]*\)$/\1/p')
    [ -n "$fd" ] && pass || fail "$1: no unnamed file made: $(grep openat "$tr" | tail -3)"
    check "$1 nothing made by name" "" "$(grep -E 'O_CREAT|creat\(' "$tr")"
    local wrote linked
    wrote=$(last_line_of "$tr" "^[0-9]* *write($fd,")
    linked=$(line_of "$tr" 'linkat(')
    [ -n "$wrote" ] && [ -n "$linked" ] && [ "$wrote" -lt "$linked" ] && pass ||
      fail "$1: the image was named before it was written: $(grep -E "write\($fd,|linkat" "$tr" | cut -c1-120)"
    check "$1 flushed before named" 1 "$(sed -n "1,${linked:-0}p" "$tr" | grep -c "fsync($fd)")"
    if [ "$2" = new ]; then
      check "$1 linked at the image" "$t/image.svg" "$(sed -n 's/.*linkat(.*, "\([^"]*\)", [A-Z_]*) = 0$/\1/p' "$tr")"
      check "$1 no rename" "" "$(grep rename "$tr")"
    else
      local temp
      temp=$(sed -n 's/.*linkat(.*, "\([^"]*\)", [A-Z_]*) = 0$/\1/p' "$tr")
      case $temp in "$t/.quelmarin-plot-"*) pass ;; *) fail "$1: linked at [$temp]" ;; esac
      check "$1 moved over the image" "rename(\"$temp\", \"$t/image.svg\") = 0" \
        "$(grep -o 'rename(.*' "$tr")"
    fi
  }
  traced new -e trace=$calls -- -o "$t/image.svg"
  check "unnamed new status" 0 "$(cat "$t.rc")"
  unnamed new new
  check_file "unnamed new picture" "$d/quelmarin.svg" "$t/image.svg"
  traced replace -e trace=$calls -- -o "$t/image.svg"
  check "unnamed replace status" 0 "$(cat "$t.rc")"
  unnamed replace replace
  check_file "unnamed replace picture" "$d/quelmarin.svg" "$t/image.svg"
  check "unnamed no stray files" "image.svg quelmarin.dat" "$(listing "$t")"
  # Without the privilege AT_EMPTY_PATH may take, through /proc.
  rm "$t/image.svg"
  traced proc -e trace=$calls -e inject=linkat:error=ENOENT:when=1 -- -o "$t/image.svg"
  check "unnamed through /proc status" 0 "$(cat "$t.rc")"
  check "unnamed through /proc linked" 1 "$(grep -c 'linkat(AT_FDCWD, "/proc/self/fd/[0-9]*", AT_FDCWD, "'"$t"'/image.svg", AT_SYMLINK_FOLLOW) = 0' "$t.proc.trace")"
  check_file "unnamed through /proc picture" "$d/quelmarin.svg" "$t/image.svg"
  # An unprivileged user, in a folder anyone may write to.
  chmod 777 "$t"
  for round in new replace; do
    (cd "$t" && as_user "$PLOT" -o user.svg >"$t.out" 2>"$t.err"; echo $? >"$t.rc")
    check "unnamed as a user $round status" 0 "$(cat "$t.rc")"
    check_file "unnamed as a user $round picture" "$d/quelmarin.svg" "$t/user.svg"
  done
  check "unnamed as a user no stray files" "image.svg quelmarin.dat user.svg" "$(listing "$t")"
  chmod 755 "$t"
  rm "$t/user.svg"
  # No unnamed file to be had (a file system without them, or a kernel
  # before them), or none that can be linked: a named temporary file,
  # renamed over the image.
  # strace's -P takes the folder as the program names it, with its slash,
  # and then traces the calls on that name alone.
  for why in EOPNOTSUPP EISDIR EINVAL; do
    rm -f "$t/image.svg"
    traced named -P "$t/" -e trace=openat -e inject=openat:error=$why -- -o "$t/image.svg"
    check "named temporary ($why) status" 0 "$(cat "$t.rc")"
    check "named temporary ($why) unnamed refused" 1 "$(grep -c "O_TMPFILE.*$why.*(INJECTED)" "$t.named.trace")"
    check_file "named temporary ($why) picture" "$d/quelmarin.svg" "$t/image.svg"
    check "named temporary ($why) no stray files" "image.svg quelmarin.dat" "$(listing "$t")"
  done
  for round in new replace; do
    traced named -e trace=linkat,openat,rename -e inject=linkat:error=ENOENT -- -o "$t/image.svg"
    check "unlinkable $round status" 0 "$(cat "$t.rc")"
    check "unlinkable $round both links refused" 2 "$(grep -c 'linkat(.*(INJECTED)' "$t.named.trace")"
    temp=$(sed -n 's/.*openat(AT_FDCWD, "\([^"]*\)", O_RDWR|O_CREAT|O_EXCL, 0600) = [0-9]*$/\1/p' "$t.named.trace")
    case $temp in "$t/.quelmarin-plot-"??????) pass ;; *) fail "unlinkable $round: made [$temp]" ;; esac
    check "unlinkable $round moved over the image" "rename(\"$temp\", \"$t/image.svg\") = 0" \
      "$(grep -o 'rename(.*' "$t.named.trace")"
    check_file "unlinkable $round picture" "$d/quelmarin.svg" "$t/image.svg"
    check "unlinkable $round no stray files" "image.svg quelmarin.dat" "$(listing "$t")"
  done
  # A write that fails leaves no file, unnamed or named.
  printf 'old\n' >"$t/image.svg"
  for how in unnamed named; do
    inject=(-e "trace=$calls")
    [ $how = named ] && inject=(-P "$t/" -e trace=openat -e inject=openat:error=EOPNOTSUPP)
    (cd "$t" && trap '' XFSZ && ulimit -f 20 && strace -f -qq -o "$t.$how.big.trace" "${inject[@]}" \
       "$PLOT" -o "$t/image.svg" >"$t.out" 2>"$t.err"; echo $? >"$t.rc")
    check "too big $how status" 1 "$(cat "$t.rc")"
    check "too big $how message" "quelmarin-plot: $t/image.svg: File too large" "$(grep -v '^strace: ' "$t.err")"
    check "too big $how old image kept" "old" "$(cat "$t/image.svg")"
    check "too big $how no stray files" "image.svg quelmarin.dat" "$(listing "$t")"
  done
  check "too big unnamed never named" "" "$(grep -E 'linkat|rename|O_CREAT' "$t.unnamed.big.trace")"
  # At once, each through its own named temporary file: none removes another's.
  rm -f "$a"/*.svg
  launch=(strace -f -qq -o /dev/null -P "$a/" -e trace=openat -e inject=openat:error=EOPNOTSUPP "$PLOT")
  for round in 1 2; do
    together "$a/%.dat" && pass || fail "at once named round $round: $(cat "$a".*.err)"
    check "at once named round $round names" \
      "a.dat a.svg b.dat b.svg c.dat c.svg d.dat d.svg e.dat e.svg f.dat f.svg g.dat g.svg h.dat h.svg" \
      "$(listing "$a")"
    for b in $bodies; do check_file "at once named round $round $b.svg" "$d/quelmarin.svg" "$a/$b.svg"; done
  done
  export ASAN_OPTIONS="$saved_asan"
fi

# ---- A data file a run is writing ------------------------------------------------
# Another process stands for a run of quelmarin: it holds the data file
# locked as the run does, from its OPEN to its CLOSE (a lock wine takes for a
# Windows one: a Linux lock bars wine's LockFileEx). For a write lock, it
# first writes the file's first half, cut inside a record, and the rest only
# when it is let go: a companion that did not wait would find a bad file.
cat >"$WORK/hold_lock.py" <<'PY'
# hold_lock.py FILE ex|sh READY [WHOLE]: a lock on FILE until SIGUSR1 (or a
# minute); READY is made once it is held.
import fcntl, signal, sys
path, mode, ready = sys.argv[1:4]
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR1})
f = open(path, "r+b" if mode == "ex" else "rb")
fcntl.lockf(f, fcntl.LOCK_EX if mode == "ex" else fcntl.LOCK_SH)
rest = b""
if len(sys.argv) > 4:
    whole = open(sys.argv[4], "rb").read()
    f.truncate(0)
    f.write(whole[: len(whole) // 2])
    f.flush()
    rest = whole[len(whole) // 2 :]
open(ready, "w").close()
signal.sigtimedwait({signal.SIGUSR1}, 60)
if rest:
    f.write(rest)
    f.flush()
PY
# await SECONDS COMMAND...: true as soon as COMMAND is, asked ten times a second.
await() {
  local n=$(($1 * 10)); shift
  until "$@"; do
    n=$((n - 1)); [ $n -gt 0 ] || return 1
    sleep 0.1
  done
}
# hold_lock FILE ex|sh [WHOLE]: the lock held in the background (HOLDER)
# until release_lock.
hold_lock() {
  rm -f "$WORK/held"
  python3 "$WORK/hold_lock.py" "$1" "$2" "$WORK/held" ${3+"$3"} &
  HOLDER=$!
  await 30 test -e "$WORK/held" || fail "the lock on $1 was not taken"
}
release_lock() { kill -USR1 "$HOLDER"; wait "$HOLDER"; }
running() { kill -0 "$1" 2>/dev/null; }

waiting_line="quelmarin-plot: quelmarin.dat: a run of quelmarin is writing it; waiting for it to finish"
lk=$(fresh locked)
cp "$d/quelmarin.dat" "$lk/"
hold_lock "$lk/quelmarin.dat" ex "$d/quelmarin.dat"
(cd "$lk" && exec "$PLOT" >"$lk.out" 2>"$lk.err") &
plotter=$!
await 60 test -s "$lk.err" || fail "locked: no word of the wait"
sleep 1
check "locked: says it waits, once" "$waiting_line" "$(cat "$lk.err")"
running $plotter && pass || fail "locked: it did not wait for the lock"
check "locked: nothing written while held" "quelmarin.dat" "$(listing "$lk")"
check "locked: no summary while held" "" "$(cat "$lk.out")"
release_lock
wait $plotter
check "locked status" 0 $?
check "locked: nothing more said" "$waiting_line" "$(cat "$lk.err")"
check_file "locked: the finished file's picture" "$d/quelmarin.svg" "$lk/quelmarin.svg"
check_file "locked: the finished file's summary" "$d.out" "$lk.out"
# Another reader's lock is shared: no wait, no word of one.
sh=$(fresh shared_lock)
cp "$d/quelmarin.dat" "$sh/"
hold_lock "$sh/quelmarin.dat" sh
plot "$sh"
running "$HOLDER" && pass || fail "shared lock: let go before the companion ended"
release_lock
check "shared lock status" 0 "$(cat "$sh.rc")"
check "shared lock stderr" "" "$(cat "$sh.err")"
check_file "shared lock picture" "$d/quelmarin.svg" "$sh/quelmarin.svg"
check_file "shared lock summary" "$d.out" "$sh.out"

# ---- Windows names and the console ---------------------------------------------
# winpath PATH: the Windows name of a Linux path under wine, which maps
# drive Z: to /.
# shellcheck disable=SC1003  # tr's own escape: one backslash
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
if [ "$ON_WINDOWS" = 1 ]; then
  # A drive letter and backslashes; the default image beside the data
  # file, replacing the one there.
  w=$(fresh win_names)
  mkdir "$w/run" && cp "$d/quelmarin.dat" "$w/run/" && printf 'old\n' >"$w/run/quelmarin.svg"
  wdata=$(winpath "$w/run/quelmarin.dat")
  plot "$w" "$wdata"
  check "drive path status" 0 "$(cat "$w.rc")"
  check "drive path first line" "$wdata: imagen en $(winpath "$w/run/quelmarin.svg")" "$(head -1 "$w.out")"
  check_file "drive path picture beside" "$d/quelmarin.svg" "$w/run/quelmarin.svg"
  check "drive path no stray files" "quelmarin.dat quelmarin.svg" "$(listing "$w/run")"
  check "drive path nothing here" "run" "$(listing "$w")"
  # Relative, and relative to the drive's current folder.
  rm "$w/run/quelmarin.svg"
  plot "$w" 'run\quelmarin.dat'
  check "backslash path status" 0 "$(cat "$w.rc")"
  check "backslash path first line" 'run\quelmarin.dat: imagen en run\quelmarin.svg' "$(head -1 "$w.out")"
  check_file "backslash path picture beside" "$d/quelmarin.svg" "$w/run/quelmarin.svg"
  plot "$w/run" 'Z:quelmarin.dat' -o 'Z:drive.svg'
  check "drive-relative status" 0 "$(cat "$w/run.rc")"
  check_file "drive-relative picture" "$d/quelmarin.svg" "$w/run/drive.svg"
  # Named after the data file by the same rules.
  cp "$d/quelmarin.dat" "$w/run/marte.dat"
  for name in "$(winpath "$w/run/marte.dat")" 'run\marte.dat' 'run/marte.dat'; do
    rm -f "$w/run/marte.svg"
    plot "$w" "$name"
    check "named $name status" 0 "$(cat "$w.rc")"
    check "named $name first line" "$name: imagen en ${name%.dat}.svg" "$(head -1 "$w.out")"
    check_file "named $name picture" "$d/quelmarin.svg" "$w/run/marte.svg"
  done
  rm -f "$w/run/marte.svg"
  plot "$w/run" 'Z:marte.dat'
  check "named drive-relative first line" 'Z:marte.dat: imagen en Z:marte.svg' "$(head -1 "$w/run.out")"
  check_file "named drive-relative picture" "$d/quelmarin.svg" "$w/run/marte.svg"
  rm "$w/run/marte.dat" "$w/run/marte.svg"
  # An image named after an existing one with backslashes replaces it.
  mkdir "$w/out" && printf 'old\n' >"$w/out/old.svg"
  plot "$w" -o 'out\old.svg' 'run\quelmarin.dat'
  check "backslash image status" 0 "$(cat "$w.rc")"
  check_file "backslash image replaced" "$d/quelmarin.svg" "$w/out/old.svg"
  check "backslash image no stray files" "old.svg" "$(listing "$w/out")"
  # The data file under other names: another case, the other separator, its full name.
  for name in QUELMARIN.DAT '.\quelmarin.dat' "$wdata"; do
    plot "$w/run" -o "$name"
    check "itself as $name status" 1 "$(cat "$w/run.rc")"
    check "itself as $name message" \
      "quelmarin-plot: $name: is the data file being read (quelmarin.dat); choose another image name with -o" \
      "$(cat "$w/run.err")"
  done
  check_file "itself data kept" "$d/quelmarin.dat" "$w/run/quelmarin.dat"
  # A name in the ANSI code page (año is a\xf1o in 1252) opens, and the
  # summary shows it in UTF-8 as on Linux.
  mkdir "$w/año" && cp "$d/quelmarin.dat" "$w/año/"
  (cd "$w" && LC_ALL=C.UTF-8 "$PLOT" 'año\quelmarin.dat' >"$w.out" 2>"$w.err"; echo $? >"$w.rc")
  check "ANSI name status" 0 "$(cat "$w.rc")"
  check "ANSI name first line" 'año\quelmarin.dat: imagen en año\quelmarin.svg' "$(head -1 "$w.out")"
  check_file "ANSI name picture" "$d/quelmarin.svg" "$w/año/quelmarin.svg"
  # A name Windows cannot give a file: the move fails, and the temporary
  # file written first is gone.
  plot "$w/out" -o 'a?.svg' "$wdata"
  check "bad name status" 1 "$(cat "$w/out.rc")"
  check "bad name message" "quelmarin-plot: a?.svg: Invalid argument" "$(cat "$w/out.err")"
  check "bad name no stray files" "old.svg" "$(listing "$w/out")"
  # On a console the summary shows as characters (as raw UTF-8 in the
  # console's code page it would be mojibake); script(1) gives wine a
  # terminal, which wine's console then writes in the locale's UTF-8. A
  # console of wine's may hold the program alone, as a double-clicked one:
  # a terminal's Enter (CR) is typed until the program has gone.
  if command -v script >/dev/null; then
    (cd "$w/run" && { while printf '\r' 2>/dev/null; do sleep 0.5; done; } |
       LC_ALL=C.UTF-8 script -qec "$(printf '%q' "$PLOT") -o console.svg" /dev/null \
       >"$w.console" 2>&1; echo $? >"$w.rc")
    check "console status" 0 "$(cat "$w.rc")"
    for line in "temperaturas: rotador rápido 208.2 K, rotador lento 247.6 K" \
                "reflejada: fila λ = 501.2 nm, flujo = 2.396e+08 W m⁻² m⁻¹"; do
      grep -qF "$line" "$w.console" && pass || fail "console: [$line] not shown: $(head -c 300 "$w.console")"
    done
    check_file "console picture" "$d/quelmarin.svg" "$w/run/console.svg"
  else
    not_run console "script(1) is missing: no terminal to give wine"
  fi
fi


# ---- Outputs never land on the data -------------------------------------------------
# Standard output that is the data file (the summary goes there, and with
# -o - the image), the CSV on standard output, an image and a CSV that are
# one file under two names: refused before anything is written.
g=$(fresh guard)
cp "$d/quelmarin.dat" "$g/"
(cd "$g" && "$PLOT" -o - >>quelmarin.dat 2>"$g.err"; echo $? >"$g.rc")
check "-o - >> data: status" 1 "$(cat "$g.rc")"
check "-o - >> data: message" "quelmarin-plot: (standard output): is the data file being read (quelmarin.dat); send standard output elsewhere" "$(cat "$g.err")"
check_file "-o - >> data: the file unchanged" "$d/quelmarin.dat" "$g/quelmarin.dat"
(cd "$g" && "$PLOT" >>quelmarin.dat 2>"$g.err"; echo $? >"$g.rc")
check "summary >> data: status" 1 "$(cat "$g.rc")"
check_file "summary >> data: the file unchanged" "$d/quelmarin.dat" "$g/quelmarin.dat"
check "summary >> data: no image" "quelmarin.dat" "$(listing "$g")"
if [ "$ON_WINDOWS" = 0 ]; then
  plot "$g" --csv /dev/stdout
  check "--csv /dev/stdout status" 2 "$(cat "$g.rc")"
  check "--csv /dev/stdout message" "quelmarin-plot: the CSV goes to a file, not to standard output" "$(head -1 "$g.err")"
  # shellcheck disable=SC2094  # the very case: standard output onto the CSV's name
  (cd "$g" && "$PLOT" --csv tabla.csv >tabla.csv 2>"$g.err"; echo $? >"$g.rc")
  check "--csv where standard output goes: status" 2 "$(cat "$g.rc")"
  rm "$g/tabla.csv"  # made by the shell's redirection
fi
plot "$g" -o x.svg --csv ./x.svg
check "image and CSV as ./x.svg: status" 2 "$(cat "$g.rc")"
check "image and CSV as ./x.svg: message" "quelmarin-plot: the CSV and the image are one file, 'x.svg'" "$(head -1 "$g.err")"
if [ "$ON_WINDOWS" = 0 ]; then
  ln -s x.svg "$g/enlace.svg"
  plot "$g" -o x.svg --csv enlace.svg
  check "image and CSV through a link: status" 2 "$(cat "$g.rc")"
  rm "$g/enlace.svg"
else
  not_run "image and CSV through a link" "a symbolic link takes a privilege on Windows"
fi
check "one file under two names: nothing written" "quelmarin.dat" "$(listing "$g")"

# Each output onto each file read: the data file, --anterior's, the
# catalogue (also read from standard input), under its name or a hard
# link's, as the image, the CSV or standard output (the summary, the list
# of bodies, -o -), appended to or emptied by the shell. Refused, naming
# both, before anything is written; every file read is left as it was.
# The table: what is read | the output | redirections | the refusal.
o=$(fresh onto_inputs)
cp "$d/quelmarin.dat" "$o/quelmarin.dat" && cp "$d/quelmarin.dat" "$o/previo.dat"
cp "$ROOT/data/cuerpos.csv" "$o/c.csv"
for f in quelmarin.dat previo.dat c.csv; do cp "$o/$f" "$o.$f"; done
ln "$o/c.csv" "$o/duro.csv" && ln "$o/previo.dat" "$o/duro.dat"
cat_advice="choose another CSV name with --csv" img_advice="choose another image name with -o"
out_advice="send standard output elsewhere"
while IFS='|' read -r reads output redirections refusal; do
  read -ra args <<<"$reads $output"
  from=/dev/null to=$o.out append=0
  for r in $redirections; do
    case $r in '<'*) from=${r#<} ;; '>>'*) to=${r#>>} append=1 ;; '>'*) to=${r#>} ;; esac
  done
  listing "$o" >"$o.before"
  if [ $append = 1 ]; then
    (cd "$o" && "$PLOT" "${args[@]}" <"$from" >>"$to" 2>"$o.err"; echo $? >"$o.rc")
  else
    (cd "$o" && "$PLOT" "${args[@]}" <"$from" >"$to" 2>"$o.err"; echo $? >"$o.rc")
  fi
  name="${args[*]} $redirections"
  check "$name: status" 1 "$(cat "$o.rc")"
  check "$name: message" "quelmarin-plot: $refusal" "$(cat "$o.err")"
  check "$name: nothing made" "$(cat "$o.before")" "$(listing "$o")"
  for f in quelmarin.dat previo.dat c.csv; do
    if [ $append = 0 ] && [ "$o/$f" -ef "$o/$to" ]; then
      check "$name: nothing written to $f" "" "$(cat "$o/$f")"  # the shell emptied it
      cp "$o.$f" "$o/$f"
    else
      check_file "$name: $f kept" "$o.$f" "$o/$f"
    fi
  done
done <<EOF
--catalogo c.csv|--csv c.csv||c.csv: is the catalogue being read; $cat_advice
--catalogo c.csv|-o c.csv||c.csv: is the catalogue being read; $img_advice
--catalogo c.csv|--csv duro.csv||duro.csv: is the catalogue being read (c.csv); $cat_advice
--catalogo duro.csv|-o c.csv||c.csv: is the catalogue being read (duro.csv); $img_advice
--catalogo -|--csv c.csv|<c.csv|c.csv: is the catalogue being read (standard input); $cat_advice
--catalogo c.csv||>>c.csv|(standard output): is the catalogue being read (c.csv); $out_advice
--catalogo c.csv||>c.csv|(standard output): is the catalogue being read (c.csv); $out_advice
--catalogo c.csv|-o -|>>duro.csv|(standard output): is the catalogue being read (c.csv); $out_advice
--catalogo c.csv --lista-cuerpos||>>c.csv|(standard output): is the catalogue being read (c.csv); $out_advice
--catalogo - --lista-cuerpos||<c.csv >>c.csv|(standard output): is the catalogue being read (standard input); $out_advice
quelmarin.dat|--csv quelmarin.dat||quelmarin.dat: is the data file being read; $cat_advice
-|-o quelmarin.dat|<quelmarin.dat|quelmarin.dat: is the data file being read (standard input); $img_advice
--anterior previo.dat|-o previo.dat||previo.dat: is the data file being read; $img_advice
--anterior previo.dat|--csv duro.dat||duro.dat: is the data file being read (previo.dat); $cat_advice
--anterior previo.dat||>>previo.dat|(standard output): is the data file being read (previo.dat); $out_advice
--anterior previo.dat||>previo.dat|(standard output): is the data file being read (previo.dat); $out_advice
EOF

# ---- Any name, well-formed XML ---------------------------------------------------------
# Files named with a Latin-1 byte and a control character: the SVG stays
# well-formed UTF-8 XML (U+FFFD in their place), and renders; a data file
# saved with UTF-8's byte-order mark reads as any other.
if [ "$ON_WINDOWS" = 0 ]; then
  x=$(fresh xml_names)
  latin=$(printf 'a\361o.dat') control=$(printf 'b\001.dat')
  cp "$d/quelmarin.dat" "$x/$latin"
  cp "$d/quelmarin.dat" "$x/$control"
  plot "$x" "$latin" "$control" -o nombres.svg
  check "odd names status" 0 "$(cat "$x.rc")"
  xmllint --noout "$x/nombres.svg" 2>"$x.xmllint" && pass || fail "odd names: not well-formed: $(head -2 "$x.xmllint")"
  grep -q "$(printf 'a\357\277\275o.dat')" "$x/nombres.svg" && pass || fail "odd names: no U+FFFD for the Latin-1 byte"
  rsvg-convert -o "$x/nombres.png" "$x/nombres.svg" 2>"$x.rsvg" && pass || fail "odd names: does not render: $(cat "$x.rsvg")"
  if [ "${QUELMARIN_PLOT_RENDERER:-}" = librsvg ]; then
    plot "$x" "$latin" "$control" -o nombres2.png
    check "odd names PNG status" 0 "$(cat "$x.rc")"
  fi
else
  not_run "odd names" "a Windows name cannot hold a control character"
fi
b=$(fresh bom)
{ printf '\357\273\277'; cat "$d/quelmarin.dat"; } >"$b/quelmarin.dat"
plot "$b"
check "byte-order mark: status" 0 "$(cat "$b.rc")"
check_file "byte-order mark: the picture" "$d/quelmarin.svg" "$b/quelmarin.svg"

finish
