#!/usr/bin/env bash
# A complete run, replacement of an existing data file, and the reports of
# the failures a user meets, each checked byte for byte with its status.
. "$(dirname "$0")/lib.sh"

# --- a complete run ---
d=$(fresh complete)
run "$d" '0.3,1.5\n'
check "complete: status" 0 "$(cat "$d.rc")"
check "complete: stderr empty" 0 "$(wc -c <"$d.err")"
{ console_head; console_tail_heading; } >"$WORK/expected_head"
head -c "$(wc -c <"$WORK/expected_head")" "$d.out" >"$WORK/got_head"
check_file "complete: console records 1-8" "$WORK/expected_head" "$WORK/got_head"
check "complete: console has 9 records" 9 "$(grep -c "$CR\$" "$d.out")"
check "complete: console record 9 length" 54 "$(sed -n 9p "$d.out" | wc -c)"
dat=$d/quelmarin.dat
check "complete: data records" 1003 "$(wc -l <"$dat")"
check "complete: every record ends CR LF" 1003 "$(grep -c "$CR\$" "$dat")"
check "complete: record 1" " Temperatura de equilibrio para rotador rapido, lento:$CR" "$(sed -n 1p "$dat")"
check "complete: record 3" " lambda en metros, reflejada, emitida rapido, lento$CR" "$(sed -n 3p "$dat")"
check "complete: record 2 is console record 9" "$(sed -n 9p "$d.out")" "$(sed -n 2p "$dat")"
check "complete: rows are 80 characters" 1000 "$(sed -n '4,1003p' "$dat" | awk 'length($0) == 81' | wc -l)"
check "complete: size" 82163 "$(wc -c <"$dat")"

# The numbers themselves.
temps="   208.19991627367290        247.59282177562264     $CR"
check "complete: console record 9" "$temps" "$(sed -n 9p "$d.out")"
check "complete: data record 2" "$temps" "$(sed -n 2p "$dat")"
check "complete: record 4" "    0.1023292992E-07    0.2181412821E-86    0.1000000000E-98    0.1000000000E-98$CR" "$(sed -n 4p "$dat")"
check "complete: record 303" "    0.1000000000E-04    0.3820631924E+05    0.3735187398E+07    0.1123784179E+08$CR" "$(sed -n 303p "$dat")"
check "complete: last wavelength" "    0.1000000000E+03" "$(sed -n 1003p "$dat" | cut -c1-20)"

# The values may be typed on one line or two.
for input in '0.3 1.5\n' '0.3\n1.5\n' '0.3,1.5\r\n'; do
  e=$(fresh same)
  run "$e" "$input"
  check "same output for [$input]: status" 0 "$(cat "$e.rc")"
  check_file "same output for [$input]: console" "$d.out" "$e.out"
  check_file "same output for [$input]: data" "$dat" "$e/quelmarin.dat"
done

# --- replacement of an existing file ---
d=$(fresh replace)
head -c 100000 /dev/zero | tr '\0' 'x' >"$d/quelmarin.dat"
run "$d" '0.3,1.5\n'
check "replace: status" 0 "$(cat "$d.rc")"
check_file "replace: 100000-byte file becomes this run's records" "$dat" "$d/quelmarin.dat"
run "$d" '0.3,1.5\n'
check_file "replace: a second run leaves 1003 records" "$dat" "$d/quelmarin.dat"

# --- end of input before the read is satisfied ---
for input in '' '0.3\n'; do
  d=$(fresh eof)
  run "$d" "$input"
  check "eof [$input]: status" 2 "$(cat "$d.rc")"
  printf "At line 21 of file quelmarinlog (unit = 5, file = 'stdin')\nquelmarin runtime error: End of file\n" >"$WORK/expected_err"
  check_file "eof [$input]: report" "$WORK/expected_err" "$d.err"
  console_head >"$WORK/expected_out"
  check_file "eof [$input]: console holds records 1-6" "$WORK/expected_out" "$d.out"
  check "eof [$input]: no data file" no "$( [ -e "$d/quelmarin.dat" ] && echo yes || echo no)"
done
d=$(fresh eof_keep)
printf 'old contents\r\n' >"$d/quelmarin.dat"
cp "$d/quelmarin.dat" "$WORK/old"
run "$d" ''
check "eof: status with an existing file" 2 "$(cat "$d.rc")"
check_file "eof: existing data file unchanged" "$WORK/old" "$d/quelmarin.dat"

# --- Ctrl-Z (0x1A) ---
# Windows reads standard input in text mode, where the C runtime ends the
# input at a Ctrl-Z, in a file or a pipe alike; elsewhere it is a byte like
# any other, and not part of a number.
# Columns: input | status and report on Windows | status and report elsewhere.
# The reports are named by the table below.
# shellcheck disable=SC2034
EOF_REPORT="At line 21 of file quelmarinlog (unit = 5, file = 'stdin')
quelmarin runtime error: End of file"
# shellcheck disable=SC2034
BAD2_REPORT="At line 21 of file quelmarinlog (unit = 5, file = 'stdin')
quelmarin runtime error: Bad real number in item 2 of list input"
# shellcheck disable=SC2034
BAD1_REPORT="At line 21 of file quelmarinlog (unit = 5, file = 'stdin')
quelmarin runtime error: Bad real number in item 1 of list input"
while IFS='|' read -r input windows posix; do
  expected=$posix
  [ "$ON_WINDOWS" = 1 ] && expected=$windows
  d=$(fresh ctrl-z)
  run "$d" "$input"
  if [ "$expected" = ok ]; then
    check "ctrl-z [$input]: status" 0 "$(cat "$d.rc")"
    check_file "ctrl-z [$input]: data as the complete run" "$dat" "$d/quelmarin.dat"
  else
    check "ctrl-z [$input]: status" 2 "$(cat "$d.rc")"
    check "ctrl-z [$input]: report" "${!expected}" "$(cat "$d.err")"
    check "ctrl-z [$input]: no data file" no "$([ -e "$d/quelmarin.dat" ] && echo yes || echo no)"
  fi
done <<'EOF'
0.3\x1a 1.5\n|EOF_REPORT|BAD1_REPORT
0.3 1.5\x1a\n|ok|BAD2_REPORT
0.3\n\x1a\n1.5\n|EOF_REPORT|BAD2_REPORT
0.3,1.5\n\x1aabc|ok|ok
EOF

# --- a value that is not a number ---
d=$(fresh bad)
run "$d" 'abc\n'
check "bad value: status" 2 "$(cat "$d.rc")"
printf "At line 21 of file quelmarinlog (unit = 5, file = 'stdin')\nquelmarin runtime error: Bad real number in item 1 of list input\n" >"$WORK/expected_err"
check_file "bad value: report" "$WORK/expected_err" "$d.err"
check "bad value: no data file" no "$( [ -e "$d/quelmarin.dat" ] && echo yes || echo no)"

# --- the data file cannot be opened ---
d=$(fresh isdir)
mkdir "$d/quelmarin.dat"
run "$d" '0.3,1.5\n'
check "directory: status" 2 "$(cat "$d.rc")"
printf "At line 31 of file quelmarinlog (unit = 1, file = '')\nquelmarin runtime error: 'quelmarin.dat' is a directory\n" >"$WORK/expected_err"
check_file "directory: report" "$WORK/expected_err" "$d.err"

d=$(fresh readonly)
printf 'kept\r\n' >"$d/quelmarin.dat"
chmod 444 "$d/quelmarin.dat"
cp "$d/quelmarin.dat" "$WORK/old"
[ "$(id -u)" = 0 ] && chown -R 65534:65534 "$d"
run "$d" '0.3,1.5\n' as_user
check "read-only file: status" 2 "$(cat "$d.rc")"
printf "At line 32 of file quelmarinlog (unit = 1, file = 'quelmarin.dat')\nquelmarin runtime error: Cannot write to file opened for READ\n" >"$WORK/expected_err"
check_file "read-only file: report" "$WORK/expected_err" "$d.err"
check_file "read-only file: left as it was" "$WORK/old" "$d/quelmarin.dat"

d=$(fresh nocreate)
chmod 555 "$d"
[ "$(id -u)" = 0 ] && chown 65534:65534 "$d"
run "$d" '0.3,1.5\n' as_user
check "no permission: status" 2 "$(cat "$d.rc")"
printf "At line 31 of file quelmarinlog (unit = 1, file = '')\nquelmarin runtime error: Permission denied trying to open file 'quelmarin.dat'\n" >"$WORK/expected_err"
check_file "no permission: report" "$WORK/expected_err" "$d.err"
check "no permission: no file" no "$( [ -e "$d/quelmarin.dat" ] && echo yes || echo no)"

# --- output that cannot be written is reported, never a success ---
if [ "$ON_WINDOWS" = 1 ]; then
  not_run "stdout full" "no full-disk device on Windows"
  not_run "stdout full after an error" "no full-disk device on Windows"
elif [ -w /dev/full ]; then
  d=$(fresh full)
  printf '0.3,1.5\n' >"$d.in"
  (cd "$d" && "$PROG" <"$d.in" >/dev/full 2>"$d.err"; echo $? >"$d.rc")
  check "stdout full: status" 1 "$(cat "$d.rc")"
  printf "Operating system error: No space left on device\nCannot write to file 'stdout'\n" >"$WORK/expected_err"
  check_file "stdout full: report" "$WORK/expected_err" "$d.err"
  check_file "stdout full: the data file is still complete" "$dat" "$d/quelmarin.dat"

  d=$(fresh full_eof)
  (cd "$d" && "$PROG" </dev/null >/dev/full 2>"$d.err"; echo $? >"$d.rc")
  check "stdout full after an error: the first status stands" 2 "$(cat "$d.rc")"
  printf "At line 21 of file quelmarinlog (unit = 5, file = 'stdin')\nquelmarin runtime error: End of file\nOperating system error: No space left on device\nCannot write to file 'stdout'\n" >"$WORK/expected_err"
  check_file "stdout full after an error: both reports" "$WORK/expected_err" "$d.err"
fi

finish
