#!/usr/bin/env bash
# private_header.sh CMAKE BUILD: the program that includes a header of the
# runtime's own (private_header_client.cpp) does not build, for that header
# alone: the runtime gives programs runtime.h and nothing else.
set -u
cmake=$1 build=$2
out=$("$cmake" --build "$build" --target private_header_client 2>&1)
rc=$?
if [ "$rc" -eq 0 ]; then
  echo "FAIL: a program that includes unit.h was built" >&2
  echo "0 passed, 1 failed"
  exit 1
fi
# GCC: "unit.h: No such file or directory"; clang: "'unit.h' file not found".
if ! grep -qE "unit\.h'?:? (No such file|file not found)" <<<"$out"; then
  echo "FAIL: the build failed, but not for want of unit.h:" >&2
  echo "$out" >&2
  echo "0 passed, 1 failed"
  exit 1
fi
echo "1 passed, 0 failed"
