#!/usr/bin/env bash
# make run as a newcomer meets it: the programs alone, without the test
# libraries, quietly, run in the caller's directory; and no wedge after a
# failed configure.
. "$(dirname "$0")/lib.sh"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
# As from a shell, not from inside the make that runs the tests.
unset MAKEFLAGS MFLAGS MAKELEVEL
HIDDEN="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"
B=$WORK/build

# What the built program writes for the same input, to compare with.
ref=$(fresh ref)
run "$ref" '0.3,1.5\n'

# make_run DIR [MAKE_ARG...]: make -C the checkout run, from DIR.
make_run() {
  local d=$1; shift
  (cd "$d" && printf '0.3,1.5\n' | make -C "$ROOT" run BUILD="$B" "$@" >"$d.out" 2>"$d.err"
   echo $? >"$d.rc")
}
# Without -s make itself says where it goes; nothing else may come before
# the banner or after the last record.
make_lines() { grep -v "^make: \(Entering\|Leaving\) directory '$ROOT'$" "$1"; }

d=$(fresh first)
make_run "$d" -s CMAKE_FLAGS="$HIDDEN"
check "first run: status" 0 "$(cat "$d.rc")"
check_file "first run: console" "$ref.out" "$d.out"
check "first run: nothing on stderr" "" "$(cat "$d.err")"
check_file "first run: data file in the caller's directory" "$ref/quelmarin.dat" "$d/quelmarin.dat"
check "first run: no tests built" "" "$([ -e "$B/unit_tests" ] && echo unit_tests)"

d=$(fresh again)
make_run "$d" CMAKE_FLAGS="$HIDDEN"
check "second run without -s: status" 0 "$(cat "$d.rc")"
check_file "second run without -s: console" "$ref.out" <(make_lines "$d.out")
check "second run without -s: nothing on stderr" "" "$(cat "$d.err")"

# make install into a staging folder, and make uninstall out of it again.
stage=$WORK/stage
make -s -C "$ROOT" install BUILD="$B" DESTDIR="$stage" PREFIX=/opt/q CMAKE_FLAGS="$HIDDEN" \
  >"$WORK/install.out" 2>&1
check "install: status" 0 "$?"
installed=$(cd "$stage" && find . -type f | sort | tr '\n' ' ')
check "install: programs, pages, catalogue and documents under PREFIX" \
  "./opt/q/bin/quelmarin ./opt/q/bin/quelmarin-plot ./opt/q/bin/quelmarin-sweep ./opt/q/share/doc/quelmarin/README.md ./opt/q/share/doc/quelmarin/docs/comparacion.svg ./opt/q/share/doc/quelmarin/docs/cuerpos.svg ./opt/q/share/doc/quelmarin/docs/developing.md ./opt/q/share/doc/quelmarin/docs/guia.md ./opt/q/share/doc/quelmarin/docs/pagina.png ./opt/q/share/doc/quelmarin/docs/performance.md ./opt/q/share/doc/quelmarin/docs/quelmarin.svg ./opt/q/share/doc/quelmarin/docs/reference.md ./opt/q/share/doc/quelmarin/docs/sweep.svg ./opt/q/share/man/man1/quelmarin-plot.1 ./opt/q/share/man/man1/quelmarin-sweep.1 ./opt/q/share/man/man1/quelmarin.1 ./opt/q/share/quelmarin/cuerpos.csv " \
  "$installed"
d=$(fresh installed)
(cd "$d" && printf '0.3,1.5\n' | "$stage/opt/q/bin/quelmarin" >"$d.out" 2>"$d.err")
check_file "install: the installed program's data file" "$ref/quelmarin.dat" "$d/quelmarin.dat"
make -s -C "$ROOT" uninstall BUILD="$B" DESTDIR="$stage" >"$WORK/uninstall.out" 2>&1
check "uninstall: status" 0 "$?"
check "uninstall: no file left" "" "$(cd "$stage" && find . -type f)"

# A configure that fails (the tests without GoogleTest) must not wedge the
# folder: the next make run configures again and runs.
failed=0
(cd "$WORK" && make -C "$ROOT" test BUILD="$B" CMAKE_FLAGS="$HIDDEN" >"$WORK/failed.out" 2>&1) || failed=1
check "configure without GoogleTest fails" 1 "$failed"
check "the failure says what is missing" 1 "$(grep -c 'GoogleTest is missing' "$WORK/failed.out")"
d=$(fresh after_failure)
make_run "$d" -s CMAKE_FLAGS="$HIDDEN"
check "run after a failed configure: status" 0 "$(cat "$d.rc")"
check_file "run after a failed configure: console" "$ref.out" "$d.out"
check "run after a failed configure: nothing on stderr" "" "$(cat "$d.err")"

# A build that fails shows why, on stderr.
d=$(fresh broken)
make_run "$d" -s CMAKE_FLAGS="$HIDDEN -DCMAKE_CXX_FLAGS=-fno-such-option"
check "broken build: status" 2 "$(cat "$d.rc")"
check "broken build: the compiler's complaint shown" 1 "$(grep -c -m1 'no-such-option' "$d.err")"
check "broken build: nothing run" "" "$(cat "$d.out")"
finish
