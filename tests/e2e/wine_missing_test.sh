#!/usr/bin/env bash
# The scripts behind make dist-windows and make test-windows on a machine
# where wine is missing, or there but unable to start: they fail at once
# with the commands that install it, never passing on what they did not
# run; told to skip (QUELMARIN_SKIP_WINE=1) they end 0 and say what was
# skipped. Where wine's 32-bit loader is one the kernel cannot execute (as
# Debian's wine picks whenever wine32 is there), win64 runs by the 64-bit
# loader and win32 is said not to run, status 0, unless
# QUELMARIN_REQUIRE_WIN32=1. The zips are made from stand-in .exe files by
# stand-in binutils, in a copy of the scripts, so that no cross build is
# needed.
. "$(dirname "$0")/lib.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(quelmarin VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")

# One stand-in for every program, Linux's and Windows's alike, so that a
# run under the stand-in wine has the Linux build's bytes: it makes the
# files the zips' check compares, and answers as GoogleTest does.
standin=$WORK/standin
cat >"$standin" <<'EOF'
#!/bin/sh
case $(basename "$0" .exe) in
  quelmarin) cat >/dev/null; echo console; echo data >quelmarin.dat ;;
  quelmarin-plot)
    o=quelmarin.svg
    while [ $# -gt 0 ]; do [ "$1" = -o ] && o=$2; shift; done
    echo plot; echo svg >"$o" ;;
  quelmarin-sweep)
    while [ $# -gt 0 ]; do [ "$1" = -o ] && o=$2; shift; done
    mkdir -p "$o"; for f in runs.csv runs.md sweep.svg; do echo "$f" >"$o/$f"; done; echo sweep ;;
  unit_tests)
    if [ "${1:-}" = --gtest_list_tests ]; then printf 'Suite.\n  Case\n'; else echo '[  PASSED  ] 1 test.'; fi ;;
esac
EOF
tree=$WORK/tree
mkdir -p "$tree/docs" "$tree/data" "$tree/build" "$tree/tests/e2e"
cp -r "$ROOT/tools" "$tree/"
cp "$ROOT/CMakeLists.txt" "$tree/"
cp "$ROOT/docs/LEEME.txt" "$tree/docs/"
cp "$ROOT/data/cuerpos.csv" "$tree/data/"
for p in quelmarin quelmarin-plot quelmarin-sweep; do cp "$standin" "$tree/build/$p"; done
chmod 755 "$tree"/build/*
for t in win64 win32; do
  mkdir -p "$tree/build-$t"
  for p in quelmarin quelmarin-plot quelmarin-sweep runtime_client unit_tests sweep_standin; do
    { cat "$standin"; echo "# $t"; } >"$tree/build-$t/$p.exe"
  done
done
# Each end-to-end script runs its program once.
for s in "$ROOT"/tests/e2e/*.sh; do
  cat >"$tree/tests/e2e/${s##*/}" <<'EOF'
echo 0.3,1.5 | "$1" >/dev/null && echo "1 passed, 0 failed, 0 not run" || echo "0 passed, 1 failed, 0 not run"
EOF
done

# A PATH of the commands the scripts call and no wine, the stand-in
# binutils on it.
nowine=$WORK/nowine
mkdir -p "$nowine"
for name in bash env sh sed grep head tail tr cat cp rm mkdir mktemp chmod chown dirname basename cmake python3 \
  id setpriv timeout awk paste sort wc cmp find; do
  ln -s "$(PATH=/usr/local/bin:/usr/bin:/bin command -v "$name")" "$nowine/$name"
done
# strip --strip-all -o OUT IN copies; objdump shows no section, and the
# file format of the target the stand-in .exe names.
for a in x86_64 i686; do
  cat >"$nowine/$a-w64-mingw32-strip" <<'EOF'
#!/bin/sh
cp "$4" "$3"
EOF
  cat >"$nowine/$a-w64-mingw32-objdump" <<'EOF'
#!/bin/sh
for f; do :; done
grep -q '^# win64' "$f" && echo "$f:     file format pei-x86-64"
grep -q '^# win32' "$f" && echo "$f:     file format pei-i386"
exit 0
EOF
  chmod 755 "$nowine/$a-w64-mingw32-strip" "$nowine/$a-w64-mingw32-objdump"
done
# A wine that is there but cannot start, as on a kernel without 32-bit programs.
broken=$WORK/broken
mkdir -p "$broken"
printf '#!/bin/sh\necho "/usr/lib/wine/wine: Exec format error" >&2\nexit 126\n' >"$broken/wine"
chmod 755 "$broken/wine"
# Debian's layout, wine running its 32-bit loader LIB/wine: on such a
# kernel (w32) one that the kernel refuses, elsewhere (both) one that runs
# 32-bit programs and hands 64-bit ones on. The loaders that run, LIB/wine64
# among them, run the stand-ins and note each program they start, with
# which loader and WINELOADER.
started=$WORK/started
# loader FILE: a stand-in loader that runs programs.
loader() {
  cat >"$1" <<EOF
#!/bin/sh
case \$1 in
  --version) echo wine-8.0 ;;
  wineboot) ;;
  *) echo "\$1 \${0##*/} \$WINELOADER" >>"$started" 2>/dev/null; f=\$1; shift; exec sh "\$f" "\$@" ;;
esac
EOF
}
for layout in w32 both; do
  mkdir -p "$WORK/$layout/bin" "$WORK/$layout/lib/wine"
  printf '#!/bin/sh\nexec "%s/wine" "$@"\n' "$WORK/$layout/lib/wine" >"$WORK/$layout/bin/wine"
  printf '#!/bin/sh\nexit 0\n' >"$WORK/$layout/bin/wineserver"
  loader "$WORK/$layout/lib/wine/wine64"
  chmod 755 "$WORK/$layout/bin/wine" "$WORK/$layout/bin/wineserver" "$WORK/$layout/lib/wine/wine64"
done
w32=$WORK/w32
lib=$w32/lib/wine
printf '#!/bin/sh\necho "%s/wine: Exec format error" >&2\nexit 126\n' "$lib" >"$lib/wine"
loader "$WORK/both/lib/wine/wine"
chmod 755 "$lib/wine" "$WORK/both/lib/wine/wine"

INSTALL="  sudo apt-get install --no-install-recommends wine wine64 wine32:i386"
KERNEL="this machine's kernel does not run 32-bit programs ($lib/wine: Exec format error)"
NOT_HERE="its programs are checked by their headers alone (QUELMARIN_REQUIRE_WIN32=1 makes this a failure)"
# script       wine     variable                   status  what the output must hold
cases="dist-windows   missing  -                          1       wine is missing (not on PATH): cannot run the zips' programs under wine.
dist-windows   broken   -                          1       wine is installed but does not start: /usr/lib/wine/wine: Exec format error: cannot run the zips' programs under wine.
dist-windows   missing  QUELMARIN_SKIP_WINE=1      0       QUELMARIN_SKIP_WINE=1: skipped: the zips' programs under wine
dist-windows   w32      -                          0       quelmarin-$version-win32: NOT RUN under wine: $KERNEL: $NOT_HERE
dist-windows   w32      QUELMARIN_REQUIRE_WIN32=1  1       $KERNEL: cannot run the zips' programs for win32 under wine, which QUELMARIN_REQUIRE_WIN32=1 requires.
dist-windows   both     QUELMARIN_REQUIRE_WIN32=1  0       quelmarin-$version-win32: unpacked into an empty folder, the three programs ran under wine, bodies from its catalogue too, with the Linux build's bytes
test-windows   missing  -                          1       wine is missing (not on PATH): cannot run the Windows builds' tests under wine.
test-windows   broken   -                          1       wine is installed but does not start: /usr/lib/wine/wine: Exec format error: cannot run the Windows builds' tests under wine.
test-windows   missing  QUELMARIN_SKIP_WINE=1      0       QUELMARIN_SKIP_WINE=1: skipped: the Windows builds' tests under wine
test-windows   w32      -                          0       win32: NOT RUN: $KERNEL: $NOT_HERE
test-windows   w32      QUELMARIN_REQUIRE_WIN32=1  1       $KERNEL: cannot run the Windows builds' tests for win32 under wine, which QUELMARIN_REQUIRE_WIN32=1 requires.
test-windows   both     -                          0       == win32: 21 run, 21 passed, 0 failed, 2 not run"
while read -r script wine var status said; do
  name="$script, wine $wine, $var"
  rm -rf "$tree/dist" "$started"
  path=$nowine
  [ "$wine" = broken ] && path=$broken:$nowine
  case $wine in w32 | both) path=$WORK/$wine/bin:$nowine ;; esac
  vars=(PATH="$path")
  [ "$var" = - ] || vars+=("$var")
  rc=0
  env -u QUELMARIN_SKIP_WINE -u QUELMARIN_REQUIRE_WIN32 -u WINELOADER -u TARGETS "${vars[@]}" \
    bash "$tree/tools/$script.sh" >"$WORK/out" 2>"$WORK/err" || rc=$?
  check "$name: status" "$status" "$rc"
  grep -qxF "$said" "$WORK/out" "$WORK/err" 2>/dev/null && pass || fail "$name: no line '$said'"
  if [ "$status" = 1 ] && [ "$wine" != w32 ]; then
    grep -qxF "$INSTALL" "$WORK/err" && pass || fail "$name: the install command is not given"
    check "$name: the i386 architecture added first" 1 "$(grep -cxF '  sudo dpkg --add-architecture i386' "$WORK/err")"
  fi
  # The zips are made and checked before wine is needed, and not when it is
  # missing: the failure comes before any work.
  zips=$(find "$tree/dist" -type f -printf '%f\n' 2>/dev/null | sort | tr '\n' ' ')
  case $script-$status in
    dist-windows-0) check "$name: the zips" "quelmarin-$version-win32.zip quelmarin-$version-win64.zip " "$zips" ;;
    *) check "$name: nothing made" "" "$zips" ;;
  esac
  # Where wine starts it runs both targets, as it is. Where its 32-bit
  # loader cannot, win64 runs by the 64-bit loader, which starts what its
  # programs start, and no win32 program is started.
  if [ "$wine" = both ]; then
    check "$name: programs started by another loader" "" "$(grep -sv ' wine $' "$started")"
    check "$name: win32 programs started" yes "$(grep -qs win32 "$started" && echo yes)"
  fi
  if [ "$wine" != missing ] && [ "$wine" != broken ] && [ "$status" = 0 ]; then
    [ "$wine" = both ] || check "$name: win32 programs started" 0 "$(grep -sc win32 "$started")"
    [ "$wine" = both ] || check "$name: win64 programs started by another loader" "" "$(grep -sv " wine64 $lib/wine64\$" "$started")"
    case $script in
      dist-windows) ok="quelmarin-$version-win64: unpacked into an empty folder, the three programs ran under wine, bodies from its catalogue too, with the Linux build's bytes" ;;
      test-windows) ok="== win64: 21 run, 21 passed, 0 failed, 2 not run" ;;
    esac
    grep -qxF "$ok" "$WORK/out" && pass || fail "$name: no line '$ok'"
  fi
done <<<"$cases"

# A zip or build whose program is another target's is caught without
# running it, on any machine.
sed -i 's/^# win32$/# win64/' "$tree/build-win32/quelmarin-plot.exe"
for script in dist-windows test-windows; do
  rc=0
  env -u QUELMARIN_SKIP_WINE -u QUELMARIN_REQUIRE_WIN32 -u WINELOADER -u TARGETS PATH="$w32/bin:$nowine" \
    bash "$tree/tools/$script.sh" >"$WORK/out" 2>&1 || rc=$?
  check "$script, a win64 program among win32's: status" 1 "$rc"
  grep -q 'quelmarin-plot.exe: not a win32 program (file format pei-x86-64)$' "$WORK/out" && pass ||
    fail "$script, a win64 program among win32's: not said"
done
finish
