#!/usr/bin/env bash
# test-windows.sh: both Windows builds (build-win64/, build-win32/) tested
# under wine. For each: the end-to-end scripts of tests/e2e/ with the .exe in
# place of the Linux program (QUELMARIN_TARGET=windows; the case table and
# the sweep's tables also against the Linux build's bytes), the runtime
# client, the companion, the sweep, and the unit tests cross-built with
# GoogleTest. Cases with no Windows
# counterpart are listed as not run, with their reasons; the counts are
# printed at the end. Nonzero when anything failed.
#
# The programs are copied into a world-readable folder with one wine prefix
# per user, so that the permission cases can run as an unprivileged user
# also when the checkout lies where only root may enter.
#
# Everything here runs under wine: without it, it fails at once, naming the
# packages; with QUELMARIN_SKIP_WINE=1 it says so and runs nothing. Where
# the kernel runs no 32-bit programs (tools/wine.sh), win32's programs are
# only checked to be 32-bit Windows programs, and its tests listed as not
# run, with the reason.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
# shellcheck source=tools/wine.sh
. tools/wine.sh
wine_ready "the Windows builds' tests" || exit 0
TARGETS=${TARGETS:-win64 win32}
export WINEDEBUG=-all
# No Mono, Gecko or menu entries: a console program needs none of them.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"

W=$(mktemp -d /tmp/quelmarin-wine.XXXXXX)
chmod 755 "$W"
LOGS=$ROOT/build-win64/test-windows
rm -rf "$LOGS"
mkdir -p "$LOGS"
stop_wine() {
  for p in "$W"/prefix-*; do
    [ -d "$p" ] && WINEPREFIX=$p wineserver -k 2>/dev/null || true
  done
}
cleanup() {
  stop_wine
  rm -rf --one-file-system "$W"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The user the permission cases run as (tests/e2e/lib.sh's as_user).
users=("$(id -u)")
[ "$(id -u)" = 0 ] && users+=(65534)
as() {  # as UID COMMAND...
  if [ "$1" = "$(id -u)" ]; then
    shift
    "$@"
  else
    local uid=$1
    shift
    setpriv --reuid="$uid" --regid="$uid" --clear-groups "$@"
  fi
}

echo "== wine prefixes for users ${users[*]}"
for uid in "${users[@]}"; do
  p=$W/prefix-$uid
  mkdir -p "$p"
  chown "$uid" "$p"
  # By the 64-bit loader: wineboot is a 64-bit program (and Debian's
  # wineboot starts it by `wine`, which may be the loader the kernel refuses).
  as "$uid" env WINEPREFIX="$p" HOME="$p" "$WINE64" wineboot -i >/dev/null 2>&1
  as "$uid" env WINEPREFIX="$p" HOME="$p" wineserver -w
done

# wrapper_head TARGET: the lines that begin every wrapper of TARGET's:
# wine's settings, and the loader of TARGET's programs as LOADER.
wrapper_head() {
  cat <<EOF
#!/bin/sh
export WINEPREFIX="$W/prefix-\$(id -u)" WINEDEBUG=-all WINEDLLOVERRIDES="$WINEDLLOVERRIDES"${WINELOADER:+ WINELOADER="$WINELOADER"}
[ -w "\${HOME:-/nonexistent}" ] || export HOME="\$WINEPREFIX"
LOADER="$(wine_for "$1")"
EOF
}

# wrap TARGET NAME: the Linux-side command for NAME.exe of TARGET.
wrap() {
  local t=$1 name=$2
  if [ ! -f "$ROOT/build-$t/$(exe_path "$name")" ]; then
    echo "$t: build-$t/$(exe_path "$name") is missing"
    return
  fi
  cp "$ROOT/build-$t/$(exe_path "$name")" "$W/$t/bin/$name.exe"
  chmod 755 "$W/$t/bin/$name.exe"
  {
    wrapper_head "$t"
    echo "exec \"\$LOADER\" \"$W/$t/bin/$name.exe\" \"\$@\""
  } >"$W/$t/wrap/$name"
  chmod 755 "$W/$t/wrap/$name"
}
exe_path() { echo "$1.exe"; }

# Totals, per target: run, passed, failed, not run.
declare -A RUN PASSED FAILED NOTRUN
add() {  # add TARGET RUN PASSED FAILED NOTRUN
  RUN[$1]=$((${RUN[$1]:-0} + $2))
  PASSED[$1]=$((${PASSED[$1]:-0} + $3))
  FAILED[$1]=$((${FAILED[$1]:-0} + $4))
  NOTRUN[$1]=$((${NOTRUN[$1]:-0} + $5))
}

# e2e TARGET SCRIPT PROGRAM [ENV...]: one script of tests/e2e/, counted from
# its last line ("N passed, M failed, K not run").
e2e() {
  local t=$1 script=$2 prog=$3
  shift 3
  local log=$LOGS/$t-$script.log rc=0
  if [ "$RUNS_HERE" = 0 ]; then
    echo "$t $script: not run"
    add "$t" 0 0 0 1
    return
  fi
  env QUELMARIN_TARGET=windows "$@" timeout 1200 bash "tests/e2e/$script.sh" "$prog" >"$log" 2>&1 ||
    rc=$?
  local line p f n
  line=$(grep -E '^[0-9]+ passed, [0-9]+ failed, [0-9]+ not run$' "$log" | tail -1 || true)
  if [ -z "$line" ]; then
    echo "$t $script: no result (status $rc)"
    tail -5 "$log" | sed 's/^/    /'
    add "$t" 1 0 1 0
    return
  fi
  read -r p _ f _ n _ <<<"${line//,/}"
  [ "$rc" = 0 ] || [ "$f" -gt 0 ] || f=1
  echo "$t $script: $p passed, $f failed, $n not run"
  grep -E '^(FAIL|NOT RUN|WINE)' "$log" | sed 's/^/    /' || true
  add "$t" $((p + f)) "$p" "$f" "$n"
}

# The unit tests that cannot run under wine, one "PATTERN reason" a line.
SKIPS=tests/unit/not_on_windows.txt
skip_filter() {
  [ -f "$SKIPS" ] || return 0
  sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$SKIPS" | awk '{print $1}' | paste -sd: -
}
unit() {
  local t=$1
  local exe=$W/$t/wrap/unit_tests filter log=$LOGS/$t-unit.log s
  if [ "$RUNS_HERE" = 0 ]; then
    echo "$t unit tests: not run"
    add "$t" 0 0 0 1
    return
  fi
  filter=$(skip_filter)
  local all chosen
  all=$("$exe" --gtest_list_tests | grep -c '^  ' || true)
  chosen=$("$exe" --gtest_list_tests ${filter:+--gtest_filter="-$filter"} | grep -c '^  ' || true)
  local rc=0
  # The tests make their files in the current folder's temporary space.
  (cd "$W/$t/work" && timeout 1800 "$exe" ${filter:+--gtest_filter="-$filter"}) >"$log" 2>&1 || rc=$?
  local p f
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -1)
  f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below:.*/\1/p' "$log" | tail -1)
  # A test that skips itself (GTEST_SKIP: a build without librsvg) is not run.
  s=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below:.*/\1/p' "$log" | tail -1)
  p=${p:-0}
  f=${f:-0}
  chosen=$((chosen - ${s:-0}))
  [ "$rc" = 0 ] || [ "$f" -gt 0 ] || f=$((chosen - p))
  [ "$rc" = 0 ] || [ "$f" -gt 0 ] || f=1
  echo "$t unit tests: $p passed, $f failed, $((all - chosen)) not run"
  grep -E '^\[  FAILED  \] [A-Za-z]' "$log" | sed 's/^/    /' || true
  sed -n 's/^\[  SKIPPED \] \([A-Za-z].*\) (.*/    NOT RUN: \1: skipped by the test itself/p' "$log" | sort -u
  if [ -f "$SKIPS" ]; then
    sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$SKIPS" |
      while read -r pattern reason; do echo "    NOT RUN: $pattern: $reason"; done
  fi
  add "$t" "$chosen" "$p" "$f" $((all - chosen))
}

# A whole target, its output into one log, so that both can run at once.
# Where this machine cannot run TARGET's programs (RUNS_HERE=0), every test
# of it is listed as not run, after one line that says why; its programs
# are still checked by their headers.
target() {
  local t=$1 name p=0 f=0 why fails=""
  RUNS_HERE=1
  if [ -z "$(wine_for "$t")" ]; then
    RUNS_HERE=0
    echo "$t: NOT RUN: $WINE32_WHY: its programs are checked by their headers alone (QUELMARIN_REQUIRE_WIN32=1 makes this a failure)"
  fi
  mkdir -p "$W/$t/bin" "$W/$t/wrap" "$W/$t/work"
  chmod -R 755 "$W/$t"
  for name in quelmarin quelmarin-plot quelmarin-sweep runtime_client unit_tests sweep_standin; do
    wrap "$t" "$name"
    if [ -f "$ROOT/build-$t/$name.exe" ]; then
      if why=$(pe_check "$t" "$ROOT/build-$t/$name.exe"); then
        p=$((p + 1))
      else
        f=$((f + 1))
        fails+="    FAIL: $why"$'\n'
      fi
    fi
  done
  echo "$t headers: $p passed, $f failed, 0 not run"
  printf '%s' "$fails"
  add "$t" $((p + f)) "$p" "$f" 0
  # wine-run EXE ARGS...: any Windows program, as the wrappers run theirs.
  {
    wrapper_head "$t"
    # shellcheck disable=SC2016 # expanded by the wrapper
    echo 'exec "$LOADER" "$@"'
  } >"$W/$t/wrap/wine-run"
  chmod 755 "$W/$t/wrap/wine-run"
  # quelmarin-cmd "REDIRECTIONS": the program started by a Windows shell
  # that makes the redirections itself, as a student's console does.
  local exe_win="Z:${W//\//\\}\\$t\\bin\\quelmarin.exe"
  {
    wrapper_head "$t"
    echo "exec \"\$LOADER\" cmd /c \"$exe_win \$1\""
  } >"$W/$t/wrap/quelmarin-cmd"
  chmod 755 "$W/$t/wrap/quelmarin-cmd"
  local q=$W/$t/wrap/quelmarin
  e2e "$t" cases_test "$q" QUELMARIN_REFERENCE="$ROOT/build/quelmarin"
  e2e "$t" run_test "$q"
  e2e "$t" descriptors_test "$q"
  e2e "$t" runs_at_once_test "$q"
  e2e "$t" large_input_test "$q"
  for script in plot_test plot_formats_test plot_compare_test plot_outputs_test; do
    e2e "$t" "$script" "$q"
  done
  # The sweep's: the .exe files' folder for the stand-in and the paths with
  # blanks, the Linux build for its tables.
  for script in sweep_test sweep_faults_test sweep_resume_test bodies_test; do
    e2e "$t" $script "$q" QUELMARIN_WINE_BIN="$W/$t/bin" QUELMARIN_WINE_RUN="$W/$t/wrap/wine-run" \
      QUELMARIN_REFERENCE="$ROOT/build/quelmarin"
  done
  e2e "$t" client "$W/$t/wrap/runtime_client"
  unit "$t"
  # Checks of the Linux build and its installation, with nothing to say of
  # the Windows programs.
  for script in make_test manual_pages; do
    echo "$t $script: NOT RUN: checks the Linux build, its make targets and manual pages"
    add "$t" 0 0 0 1
  done
  declare -p RUN PASSED FAILED NOTRUN >"$W/$t/counts"
}

pids=()
for t in $TARGETS; do
  target "$t" >"$W/$t.out" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

total_failed=0
for t in $TARGETS; do
  echo "== $t"
  cat "$W/$t.out"
  # shellcheck disable=SC1090
  . "$W/$t/counts" 2>/dev/null || { echo "$t: no counts"; status=1; continue; }
  echo "== $t: ${RUN[$t]} run, ${PASSED[$t]} passed, ${FAILED[$t]} failed, ${NOTRUN[$t]} not run"
  total_failed=$((total_failed + ${FAILED[$t]}))
done
echo "(logs in $LOGS)"
[ "$total_failed" = 0 ] && [ "$status" = 0 ]
