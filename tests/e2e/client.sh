#!/usr/bin/env bash
# The runtime serves a program that knows only its public header.
. "$(dirname "$0")/lib.sh"
d=$(fresh client)
run "$d" ''
check "client: status" 0 "$(cat "$d.rc")"
check "client: console" " hello, runtime$CR" "$(cat "$d.out")"
check "client: rows" "$(printf '    0.5000000000E+00\r\n    0.1000000000E+01\r\n    0.1500000000E+01\r')" "$(cat "$d/client.dat")"
finish
