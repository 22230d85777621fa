#!/usr/bin/env bash
# The check of the layers, checked: on a copy of the sources and the map,
# each change below must make tests/lint/layers.sh fail, naming the file,
# and the copy as it is must pass.
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
passes=0

# copy: a fresh copy of what the check reads, in $work/t
copy() {
  rm -rf "$work/t"
  mkdir -p "$work/t/tests/lint"
  cp -r "$top/src" "$work/t/"
  cp "$top/ARCHITECTURE.md" "$work/t/"
  cp "$top/tests/lint/layers.sh" "$work/t/tests/lint/"
}
# include_also FILE HEADER: FILE includes HEADER too, right after its first include
include_also() {
  awk -v h="$2" '{ print } !done && /^#include "/ { print "#include \"" h "\""; done = 1 }' \
    "$work/t/$1" >"$work/t/$1.new" && mv "$work/t/$1.new" "$work/t/$1"
}

# case NAME EXPECTED CHANGE...: after the change, the check fails and its
# report names EXPECTED.
case_of() {
  local name=$1 expected=$2
  shift 2
  copy
  "$@"
  local out
  if out=$(bash "$work/t/tests/lint/layers.sh" 2>&1); then
    echo "FAIL: $name: the check passed" >&2
    fails=$((fails + 1))
  elif ! grep -qF -- "$expected" <<<"$out"; then
    echo "FAIL: $name: the report does not name '$expected':" >&2
    echo "$out" | grep FAIL >&2
    fails=$((fails + 1))
  else
    passes=$((passes + 1))
  fi
}

copy
if bash "$work/t/tests/lint/layers.sh" >/dev/null 2>&1; then
  passes=$((passes + 1))
else
  echo "FAIL: the unchanged copy does not pass" >&2
  fails=$((fails + 1))
fi

# An include against the order, in a source and in a header.
case_of stream_includes_unit "src/io/stream.cpp includes unit.h: unit stands above stream" include_also src/io/stream.cpp unit.h
case_of fbuf_header_includes_record "src/io/fbuf.h includes record.h: record stands above fbuf" include_also src/io/fbuf.h record.h
# The one pair that may include each other may not do so the other way round
# for another module.
case_of memory_includes_unit "src/io/memory.cpp includes unit.h: unit stands above memory" include_also src/io/memory.cpp unit.h
case_of sweep_plan_includes_runner "src/sweep/plan.cpp includes runner.h: runner stands above plan" \
  include_also src/sweep/plan.cpp runner.h
# A module the map does not name.
case_of module_not_in_map "src/io/newcomer.cpp: module newcomer is not in the map" \
  cp "$top/src/io/record.cpp" "$work/t/src/io/newcomer.cpp"
# A program that reaches past the public header.
case_of model_includes_unit "src/model/main_routine.cpp includes unit.h; the runtime is seen through runtime.h only" \
  include_also src/model/main_routine.cpp unit.h

echo "$passes passed, $fails failed"
[ "$fails" -eq 0 ]
