#!/usr/bin/env bash
# test-fresh.sh: the README's two commands, and the Debian package, on clean
# Debian roots of this machine's release, as a newcomer's machine would have
# them: build-essential, cmake, git and ca-certificates, nothing else.
#   1. make run with "0.3,1.5" (quiet, 1003 records), then make test, then
#      make -s -C CHECKOUT run from another directory;
#   2. make test first: as a user it names what to install and fails, as
#      root it installs that and passes;
#   3. the .deb of make dist on a root without librsvg: installed by a
#      student with sudo through the README's line, sudo apt install
#      ./quelmarin_VERSION_ARCH.deb, its dependencies with it; quelmarin
#      from the PATH in an empty directory, the companion and the sweep,
#      dpkg -r.
# The roots clone the checkout's committed HEAD. Run as root (debootstrap,
# chroot, mounts); the base root is made once and kept as a tarball in
# build-fresh/, and each check unpacks a copy of its own.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$top/build-fresh
start=$SECONDS

die() { echo "test-fresh: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || die "must run as root (debootstrap, chroot and mounts need it)"
command -v debootstrap >/dev/null || die "debootstrap is missing (make test-fresh installs it)"
deb=
for f in "$top"/dist/quelmarin_*.deb; do [ -f "$f" ] && { deb=$f; break; }; done
[ -n "$deb" ] || die "no package in dist/ (make test-fresh runs make dist first)"
reference=$top/build-dist/quelmarin
[ -x "$reference" ] || die "no $reference to compare with (make dist builds it)"

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || die "cannot tell this machine's Debian release from /etc/os-release"

# The mirror this machine's own apt uses for its release, from either
# format of apt sources.
mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v rel="$codename" '
      /^[ \t]*$/ { if (uri != "" && ok) { print uri; exit } uri = ""; ok = 0; next }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { for (i = 2; i <= NF; i++) if ($i == rel) ok = 1 }
      END { if (uri != "" && ok) print uri }' "$f"
  done
  { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
    awk -v rel="$codename" '$1 == "deb" { for (i = 2; i < NF; i++) if ($i !~ /^\[/ && $(i+1) == rel) { print $i; exit } }'
}
url=$(mirror | head -1)
[ -n "$url" ] || die "no apt source for $codename in /etc/apt"

roots=()
# Every mount under a root, deepest first: debootstrap may leave proc
# mounted, and the checks mount proc, dev and dev/pts.
unmount_under() {
  local m
  awk -v r="$1" '$2 == r || index($2, r "/") == 1 { print $2 }' /proc/self/mounts | sort -r |
    while read -r m; do umount "$m" || umount -l "$m"; done
}
remove_root() {
  unmount_under "$1"
  # A mount that is still there keeps rm on this file system.
  rm -rf --one-file-system "$1"
}
cleanup() {
  local r
  for r in "${roots[@]}"; do remove_root "$r"; done
}
trap cleanup EXIT
# Interrupted, it still unmounts and removes what it made.
trap 'exit 1' INT TERM HUP

mkdir -p "$work/logs"
tarball=$work/root-$codename.tar
if [ ! -f "$tarball" ]; then
  echo "test-fresh: making a minimal $codename root from $url"
  base=$work/base
  roots+=("$base")
  remove_root "$base"
  debootstrap --variant=minbase --include=build-essential,cmake,git,ca-certificates \
      "$codename" "$base" "$url" >"$work/logs/debootstrap.log" 2>&1 ||
    { tail -30 "$work/logs/debootstrap.log" >&2; die "debootstrap failed (log: $work/logs/debootstrap.log)"; }
  unmount_under "$base"
  tar -C "$base" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  remove_root "$base"
fi
echo "test-fresh: base root ready after $((SECONDS - start)) s"

# new_root NAME: r becomes a fresh copy of the base root, with this
# machine's resolver and apt sources, proc, dev and dev/pts mounted, and a
# clone of the checkout in /home/student/quelmarin.
new_root() {
  r=$work/$1
  roots+=("$r")
  remove_root "$r"
  mkdir -p "$r"
  tar -C "$r" -xf "$tarball"
  cp -L /etc/resolv.conf "$r/etc/resolv.conf"
  rm -f "$r/etc/apt/sources.list"
  [ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$r/etc/apt/"
  cp -a /etc/apt/sources.list.d/. "$r/etc/apt/sources.list.d/"
  cp -n /usr/share/keyrings/* "$r/usr/share/keyrings/" 2>/dev/null || true
  mount -t proc proc "$r/proc"
  mount --bind /dev "$r/dev"
  mount --bind /dev/pts "$r/dev/pts"
  chroot "$r" useradd -m student
  git clone -q "$top" "$r/home/student/quelmarin"
  chroot "$r" chown -R student:student /home/student/quelmarin
}

# in_root ROOT USER SCRIPT: SCRIPT in the checkout of ROOT, as USER, with a
# plain login environment.
in_root() {
  local r=$1 user=$2 script=$3 as=()
  [ "$user" = root ] || as=(setpriv --reuid="$user" --regid="$user" --init-groups)
  chroot "$r" "${as[@]}" /usr/bin/env -i HOME="$( [ "$user" = root ] && echo /root || echo /home/"$user")" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    bash -c "cd /home/student/quelmarin && $script"
}

failures=0
pass() { echo "  ok: $*"; }
fail() { echo "  FAIL: $*" >&2; failures=$((failures + 1)); }

# The reference run: the built program's console and data file for 0.3,1.5.
ref=$work/ref
rm -rf "$ref" && mkdir -p "$ref"
(cd "$ref" && printf '0.3,1.5\n' | "$reference" >console) || die "the reference run failed"

# check_run ROOT LABEL DIR: DIR (in ROOT) holds out, err and rc of a run with
# 0.3,1.5, and quelmarin.dat; they must be the reference's, quietly.
check_run() {
  local d=$1$3
  [ "$(cat "$d/rc")" = 0 ] && pass "$2: status 0" || fail "$2: status $(cat "$d/rc")"
  if [ -s "$d/err" ]; then
    fail "$2: standard error not empty:"
    head -20 "$d/err" >&2
  else
    pass "$2: nothing on standard error"
  fi
  cmp -s "$d/out" "$ref/console" && pass "$2: console as the built program's" ||
    { fail "$2: console differs"; head -20 "$d/out" >&2; }
  local records
  records=$(grep -c $'\r$' "$d/quelmarin.dat" 2>/dev/null || true)
  [ "$records" = 1003 ] && pass "$2: 1003 records" || fail "$2: $records records"
  cmp -s "$d/quelmarin.dat" "$ref/quelmarin.dat" && pass "$2: data file as the built program's" ||
    fail "$2: data file differs"
}
run_in() {  # run_in ROOT DIR COMMAND: 0.3,1.5 into COMMAND, in DIR of ROOT
  mkdir -p "$1$2"
  in_root "$1" root "cd $2 && printf '0.3,1.5\n' | $3 >out 2>err; echo \$? >rc" || true
}
# make_test ROOT LABEL: make test as root, its log kept; true when it passes.
make_test() {
  local log=$work/logs/$2.log
  if in_root "$1" root "make test" >"$log" 2>&1; then
    pass "$2: make test passes ($(grep -E 'tests passed' "$log" | tail -1))"
  else
    fail "$2: make test failed (log: $log)"; tail -40 "$log" >&2
  fi
}

echo "test-fresh: 1. make run first"
new_root run-first
run_in "$r" /home/student/quelmarin "make run"
check_run "$r" "make run on a fresh root" /home/student/quelmarin
rm -f "$r"/home/student/quelmarin/{out,err,rc,quelmarin.dat}
make_test "$r" run-first-make-test
run_in "$r" /home/student/run "make -s -C /home/student/quelmarin run"
check_run "$r" "make run after make test" /home/student/run
remove_root "$r"
echo "test-fresh: after $((SECONDS - start)) s"

echo "test-fresh: 2. make test first"
new_root test-first
if in_root "$r" student "make test" >"$work/logs/as-user.log" 2>&1; then
  fail "make test as a user on a fresh root passed without its packages"
else
  grep -q 'sudo apt-get install' "$work/logs/as-user.log" &&
    pass "make test as a user names the command that installs what is missing" ||
    { fail "make test as a user: no install command shown"; tail -20 "$work/logs/as-user.log" >&2; }
fi
make_test "$r" test-first-make-test
remove_root "$r"
echo "test-fresh: after $((SECONDS - start)) s"

echo "test-fresh: 3. the Debian package $(basename "$deb")"
new_root deb
# librsvg_installed ROOT: is the library the companion's PNG and PDF need there?
librsvg_installed() {
  in_root "$1" root "dpkg-query -W -f='\${Status}' 'librsvg2-2*' 2>/dev/null | grep -q 'ok installed'"
}
librsvg_installed "$r" && fail "the root has librsvg before the package" || pass "the root has no librsvg"
# A student's machine: package lists, sudo for the student, and the yes
# the student answers apt with; the package in a folder of downloads.
in_root "$r" root "apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
   --no-install-recommends sudo" >"$work/logs/dpkg.log" 2>&1 || { fail "no sudo in the root"; cat "$work/logs/dpkg.log" >&2; }
echo 'student ALL=(ALL) NOPASSWD: ALL' >"$r/etc/sudoers.d/student"
chmod 440 "$r/etc/sudoers.d/student"
echo 'APT::Get::Assume-Yes "true";' >"$r/etc/apt/apt.conf.d/90student-says-yes"
mkdir -p "$r/home/student/descargas"
cp "$deb" "$r/home/student/descargas/"
chroot "$r" chown -R student:student /home/student/descargas
# The README's line, exactly: the package brings librsvg, cairo and glib.
line="sudo apt install ./$(basename "$deb")"
if in_root "$r" student "cd /home/student/descargas && $line" >>"$work/logs/dpkg.log" 2>&1; then
  pass "$line"
else
  fail "$line failed"; cat "$work/logs/dpkg.log" >&2
fi
librsvg_installed "$r" && pass "librsvg came with the package" || fail "no librsvg after the package"
[ "$(in_root "$r" root 'command -v quelmarin')" = /usr/bin/quelmarin ] &&
  pass "quelmarin is on the PATH" || fail "quelmarin is not /usr/bin/quelmarin"
run_in "$r" /tmp/empty quelmarin
check_run "$r" "the packaged quelmarin" /tmp/empty
in_root "$r" root "cd /tmp/empty && quelmarin-plot >/dev/null" &&
  pass "the packaged quelmarin-plot draws that run" || fail "the packaged quelmarin-plot failed"
in_root "$r" root "cd /tmp && quelmarin-sweep -o /tmp/sweep 0.3,1.5 0.1,5.2 >/dev/null && cmp /tmp/empty/quelmarin.dat /tmp/sweep/a0.3_d1.5/quelmarin.dat" &&
  pass "the packaged quelmarin-sweep runs the packaged quelmarin" || fail "the packaged quelmarin-sweep failed"
for f in /usr/share/man/man1/quelmarin.1 /usr/share/man/man1/quelmarin-plot.1 \
         /usr/share/man/man1/quelmarin-sweep.1 /usr/share/doc/quelmarin/README.md; do
  [ -f "$r$f" ] && pass "installed $f" || fail "missing $f"
done
if in_root "$r" root "dpkg -r quelmarin" >>"$work/logs/dpkg.log" 2>&1 &&
   [ ! -e "$r/usr/bin/quelmarin" ] && [ ! -e "$r/usr/bin/quelmarin-plot" ] &&
   [ ! -e "$r/usr/bin/quelmarin-sweep" ] &&
   [ ! -e "$r/usr/share/man/man1/quelmarin.1" ]; then
  pass "dpkg -r removes it"
else
  fail "dpkg -r left files or failed"; tail -20 "$work/logs/dpkg.log" >&2
fi
remove_root "$r"

echo "test-fresh: $((SECONDS - start)) s in all, $failures failed"
[ "$failures" = 0 ]
