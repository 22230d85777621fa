#!/usr/bin/env bash
# The scripts behind make dist-windows and make test-windows on a machine
# where wine is missing, or there but unable to start: they fail at once
# with the commands that install it, never passing on what they did not
# run; told to skip (QUELMARIN_SKIP_WINE=1) they end 0 and say what was
# skipped. The zips are made from stand-in .exe files by stand-in binutils,
# in a copy of the scripts, so that no cross build is needed.
. "$(dirname "$0")/lib.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(quelmarin VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")

tree=$WORK/tree
mkdir -p "$tree/docs" "$tree/data"
cp -r "$ROOT/tools" "$tree/"
cp "$ROOT/CMakeLists.txt" "$tree/"
cp "$ROOT/docs/LEEME.txt" "$tree/docs/"
cp "$ROOT/data/cuerpos.csv" "$tree/data/"
for t in win64 win32; do
  mkdir -p "$tree/build-$t"
  for p in quelmarin quelmarin-plot quelmarin-sweep; do echo "$p $t" >"$tree/build-$t/$p.exe"; done
done

# A PATH of the commands the scripts call and no wine, the stand-in
# binutils on it.
nowine=$WORK/nowine
mkdir -p "$nowine"
for name in bash env sh sed grep head tr cat cp rm mkdir mktemp chmod dirname cmake python3; do
  ln -s "$(PATH=/usr/local/bin:/usr/bin:/bin command -v "$name")" "$nowine/$name"
done
# strip --strip-all -o OUT IN copies; objdump -h FILE shows no section.
for a in x86_64 i686; do
  cat >"$nowine/$a-w64-mingw32-strip" <<'EOF'
#!/bin/sh
cp "$4" "$3"
EOF
  printf '#!/bin/sh\n' >"$nowine/$a-w64-mingw32-objdump"
  chmod 755 "$nowine/$a-w64-mingw32-strip" "$nowine/$a-w64-mingw32-objdump"
done
# A wine that is there but cannot start, as on a kernel without 32-bit programs.
broken=$WORK/broken
mkdir -p "$broken"
printf '#!/bin/sh\necho "/usr/lib/wine/wine: Exec format error" >&2\nexit 126\n' >"$broken/wine"
chmod 755 "$broken/wine"

INSTALL="  sudo apt-get install --no-install-recommends wine wine64 wine32:i386"
# script       wine     skip  status  what the output must hold
cases="dist-windows   missing  0     1       wine is missing (not on PATH): cannot run the zips' programs under wine.
dist-windows   broken   0     1       wine is installed but does not start: /usr/lib/wine/wine: Exec format error: cannot run the zips' programs under wine.
dist-windows   missing  1     0       QUELMARIN_SKIP_WINE=1: skipped: the zips' programs under wine
test-windows   missing  0     1       wine is missing (not on PATH): cannot run the Windows builds' tests under wine.
test-windows   broken   0     1       wine is installed but does not start: /usr/lib/wine/wine: Exec format error: cannot run the Windows builds' tests under wine.
test-windows   missing  1     0       QUELMARIN_SKIP_WINE=1: skipped: the Windows builds' tests under wine"
while read -r script wine skip status said; do
  name="$script, wine $wine, skip $skip"
  rm -rf "$tree/dist"
  path=$nowine
  [ "$wine" = broken ] && path=$broken:$nowine
  vars=(PATH="$path")
  [ "$skip" = 1 ] && vars+=(QUELMARIN_SKIP_WINE=1)
  rc=0
  env -u QUELMARIN_SKIP_WINE "${vars[@]}" bash "$tree/tools/$script.sh" >"$WORK/out" 2>"$WORK/err" || rc=$?
  check "$name: status" "$status" "$rc"
  grep -qxF "$said" "$WORK/out" "$WORK/err" 2>/dev/null && pass || fail "$name: no line '$said'"
  if [ "$status" = 1 ]; then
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
done <<<"$cases"
finish
