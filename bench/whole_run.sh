#!/usr/bin/env bash
# Instructions of one whole run beside the hand-written anchor, counted by
# callgrind (deterministic): input "0.3,1.5" from a file, standard output to
# a file, a new data file. The anchor is built as the kit's README says
# (linked dynamically), and again with -static, since our programs link the
# C++ library in: the second ratio shows what is left once loading is alike.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
anchors=${ANCHORS:-$top/../shared/bench}
build=${BUILD:-$top/build}
[ -x "$build/quelmarin" ] || make -C "$top" programs BUILD="$build" >/dev/null
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c++ -std=c++17 -O2 -ffp-contract=off "$anchors/baseline_tochars.cpp" -o "$tmp/baseline_tochars"
c++ -std=c++17 -O2 -ffp-contract=off -static "$anchors/baseline_tochars.cpp" \
  -o "$tmp/baseline_tochars_static"
SKIP="wall rss" "$anchors/compare.sh" "$build/quelmarin" "$tmp/baseline_tochars"
echo
echo "beside the anchor linked statically:"
SKIP="wall rss strace" "$anchors/compare.sh" "$build/quelmarin" "$tmp/baseline_tochars_static" |
  grep -E '^(metric|instructions)'
