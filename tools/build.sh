#!/usr/bin/env bash
# build.sh BUILD TARGET TESTS [CMAKE_OPTION...]: configures the folder BUILD
# when needed, then builds TARGET (programs, all, or any CMake target). The
# options begin with the folder's preset (--preset=NAME, CMakePresets.json);
# BUILD stands for the preset's own folder.
#   TESTS  on: configure with the tests; off: without; any: keep what BUILD
#          has (a new folder gets none), so that the programs alone build in
#          a folder that `make test` configured.
# BUILD is configured again whenever it was not last configured, with
# success, from this checkout with these options; from scratch when the
# options differ, so that nothing of another configuration is reused.
# QUIET=1 sends every line to BUILD/build.log and shows it only on failure.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 3 ] || { echo "usage: build.sh BUILD TARGET on|off|any [CMAKE_OPTION...]" >&2; exit 2; }
build=$1 target=$2 tests=$3
shift 3

if ! command -v cmake >/dev/null || ! command -v "${CXX:-c++}" >/dev/null; then
  echo "Building needs cmake and a C++ compiler." >&2
  tools/deps.sh --check build
  exit 1
fi

mkdir -p "$build"
log=$build/build.log
rm -f "$log"; : >"$log"
step() {
  if [ "${QUIET:-0}" = 1 ]; then
    "$@" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }
  else
    "$@"
  fi
}

stamp=$build/quelmarin-configured
# The tests preset is the default one with the tests, which TESTS settles:
# both are one configuration of one folder, which make run and make test share.
want=$(printf '%s\n' "source=$PWD" "${@/#--preset=tests/--preset=default}")
cached_tests() {
  grep -qx 'QUELMARIN_TESTS:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null && echo ON || echo OFF
}

flag=OFF
[ "$tests" = on ] && flag=ON
if [ ! -f "$build/CMakeCache.txt" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
  rm -f "$stamp"
  step cmake --fresh -S . -B "$build" -DQUELMARIN_TESTS=$flag "$@"
  printf '%s\n' "$want" >"$stamp"
elif [ "$tests" != any ] && [ "$(cached_tests)" != "$flag" ]; then
  rm -f "$stamp"
  step cmake -S . -B "$build" -DQUELMARIN_TESTS=$flag
  printf '%s\n' "$want" >"$stamp"
fi
step cmake --build "$build" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target "$target"
