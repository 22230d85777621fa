#!/usr/bin/env bash
# Instructions of one whole run beside the hand-written anchor, counted by
# callgrind (deterministic): input "0.3,1.5" from a file, standard output to
# a file, a new data file. Builds both with the same flags.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
anchors=${ANCHORS:-$top/../shared/bench}
build=${BUILD:-$top/build}
[ -x "$build/quelmarin" ] || make -C "$top" build BUILD="$build" >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c++ -std=c++17 -O2 -ffp-contract=off "$anchors/baseline_tochars.cpp" -o "$tmp/baseline_tochars"
SKIP="wall rss" "$anchors/compare.sh" "$build/quelmarin" "$tmp/baseline_tochars"
