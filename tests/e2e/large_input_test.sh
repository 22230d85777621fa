#!/usr/bin/env bash
# 1 GiB of blanks and blank lines before the two values, piped in: the run
# ends as the plain run does, in bounded memory.
. "$(dirname "$0")/lib.sh"

TIME=/usr/bin/time
if [ "$ON_WINDOWS" = 0 ] && [ ! -x "$TIME" ]; then
  echo "GNU time is missing (Debian package time): $TIME is needed to measure peak memory" >&2
  exit 1
fi
LIMIT_KIB=16384
SIZE=$((1 << 30))

# Under AddressSanitizer the process carries the sanitizer's own shadow
# memory and allocation quarantine, tens of MiB that are not the program's:
# there only the outputs are checked.
sanitized=no
if grep -qa '__asan_init' "$PROG"; then sanitized=yes; fi

ref=$(fresh plain)
run "$ref" '0.3 1.5\n'
check "plain: status" 0 "$(cat "$ref.rc")"
check "plain: data records" 1003 "$(grep -c "$CR\$" "$ref/quelmarin.dat")"

# 16 bytes a line from yes: blanks and a tab ending CR LF, an empty line
# ending LF, blanks ending CR LF; 2^30 bytes are a whole number of lines.
LINE=$'  \t  \r\n\n      \r'
filler() { yes "$LINE" | head -c "$SIZE"; }
check "filler: 16 bytes a line" 16 "$(printf '%s\n' "$LINE" | wc -c)"

d=$(fresh large)
start=$(date +%s%N)
# Under wine GNU time would measure wine's processes, not the program.
measure=("$TIME" -f %M -o "$d.mem")
[ "$ON_WINDOWS" = 1 ] && measure=()
(cd "$d" && { filler; printf '0.3 1.5\n'; } |
  "${measure[@]}" "$PROG" >"$d.out" 2>"$d.err"; echo "${PIPESTATUS[1]}" >"$d.rc")
end=$(date +%s%N)

check "large: status" 0 "$(cat "$d.rc")"
check "large: nothing on standard error" 0 "$(wc -c <"$d.err")"
check_file "large: console as the plain run" "$ref.out" "$d.out"
check_file "large: data file as the plain run" "$ref/quelmarin.dat" "$d/quelmarin.dat"

if [ "$ON_WINDOWS" = 1 ]; then
  not_run "large: peak memory" "under wine it is wine's, not the program's"
  finish
  exit
fi
peak=$(tail -n 1 "$d.mem")
# Reported, not checked: the run's time depends on the machine.
printf 'large: %d bytes of input in %s s, peak memory %s KiB\n' \
  "$((SIZE + 8))" "$(awk -v ns=$((end - start)) 'BEGIN { printf "%.1f", ns / 1e9 }')" "$peak"
if [ "$sanitized" = yes ]; then
  echo "large: sanitizer build, peak memory not held to $LIMIT_KIB KiB"
else
  [ "$peak" -lt "$LIMIT_KIB" ] && pass || fail "large: peak memory $peak KiB, limit $LIMIT_KIB KiB"
fi

finish
