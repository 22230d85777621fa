#!/usr/bin/env bash
# read_scaling.sh -- cost of the free-form read per input byte, by input size.
#
# Usage: bench/read_scaling.sh [SIZES...]   (default: 10000 1000000 10000000)
#
# For each size N it feeds build/quelmarin (built here when missing; set
# QUELMARIN to use another executable) inputs of about N bytes:
#   blanks_before   N-8 blanks, then "0.3 1.5\n"
#   lf_lines        N-8 empty lines ended by LF, then "0.3 1.5\n"
#   crlf_lines      empty lines ended by CR LF, then "0.3 1.5\r\n"
#   blanks_between  "0.3", N-7 blanks, "1.5\n"
#   long_value      "0.2" and N-8 nines (N-6 significant digits, read as 0.3), " 1.5\n"
# Every input reads the values of the plain run "0.3 1.5\n", so the program
# does the same work apart from the reading; the figures are the increments
# over that plain run:
#   ir/byte    callgrind instructions (deterministic) over the plain run's,
#              per extra input byte
#   peak KiB   maximum resident set size (GNU time), and its increase over
#              the plain run; for long_value also the increase per digit
# Limits checked: at most 30 instructions per blank or line-end byte, 70 per
# digit, ir/byte within 5 % across sizes, at most 64 KiB more memory for
# separators and 2.5 bytes per digit for a long value (at 10^6 digits and
# more; below that the resident set's page-level noise dominates). The exit
# status is 1 when a limit is exceeded.
set -u
if [ -z "${READ_SCALING_CLEAN_ENV:-}" ]; then
    # Counts depend on the environment's size (the loader walks it): run
    # every measurement in the same small one.
    exec env -i PATH="$PATH" LC_ALL=C READ_SCALING_CLEAN_ENV=1 QUELMARIN="${QUELMARIN:-}" \
        bash "$0" "$@"
fi
unset READ_SCALING_CLEAN_ENV

root=$(cd "$(dirname "$0")/.." && pwd)
prog=${QUELMARIN:-$root/build/quelmarin}
if [ ! -x "$prog" ]; then
    echo "read_scaling.sh: building $prog" >&2
    make -C "$root" build >&2 || exit 2
fi
command -v valgrind >/dev/null || { echo "read_scaling.sh: valgrind is needed" >&2; exit 2; }
gnutime=/usr/bin/time
if ! "$gnutime" -f %M true >/dev/null 2>&1; then
    gnutime=
    echo "read_scaling.sh: GNU time (/usr/bin/time, Debian package time) is missing:" \
         "no peak memory figures" >&2
fi

# Address-space randomisation moves the resident set by up to ~150 KiB from
# run to run; without it the figure repeats exactly.
norand=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    norand=(setarch "$(uname -m)" -R)
else
    echo "read_scaling.sh: cannot switch off address randomisation; peak memory is" \
         "the least of three runs and may vary by some 100 KiB" >&2
fi

sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 1000000 10000000)
kinds=(blanks_before lf_lines crlf_lines blanks_between long_value)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

repeat_byte() {  # repeat_byte CHAR COUNT
    head -c "$2" /dev/zero | tr '\0' "$1"
}

make_input() {  # make_input KIND N FILE
    local n=$2
    case $1 in
        base) printf '0.3 1.5\n' ;;
        blanks_before) repeat_byte ' ' $((n - 8)); printf '0.3 1.5\n' ;;
        lf_lines) repeat_byte '\n' $((n - 8)); printf '0.3 1.5\n' ;;
        crlf_lines) yes $'\r' | head -n $(((n - 9) / 2)); printf '0.3 1.5\r\n' ;;
        blanks_between) printf '0.3'; repeat_byte ' ' $((n - 7)); printf '1.5\n' ;;
        long_value) printf '0.2'; repeat_byte '9' $((n - 8)); printf ' 1.5\n' ;;
    esac >"$3"
}

# instructions FILE -> total Ir of one run with FILE as standard input
instructions() {
    (cd "$tmp/run" && valgrind --tool=callgrind --callgrind-out-file="$tmp/cg.out" \
        "$prog" <"$1" >/dev/null 2>"$tmp/cg.err")
    awk '/^(summary|totals):/ { print $2; exit }' "$tmp/cg.out"
}

# peak FILE -> maximum resident set size (KiB): the least of three runs
peak() {
    [ -n "$gnutime" ] || { echo n/a; return; }
    local best='' m runs=(1 2 3)
    [ ${#norand[@]} -gt 0 ] && runs=(1)
    for _ in "${runs[@]}"; do
        (cd "$tmp/run" && "${norand[@]}" "$gnutime" -f %M -o "$tmp/rss" "$prog" <"$1" >/dev/null 2>&1)
        m=$(tail -n 1 "$tmp/rss")
        if [ -z "$best" ] || [ "$m" -lt "$best" ]; then best=$m; fi
    done
    echo "$best"
}

mkdir -p "$tmp/run"
make_input base 8 "$tmp/base"
base_ir=$(instructions "$tmp/base")
base_rss=$(peak "$tmp/base")
base_bytes=8
printf 'plain run ("0.3 1.5\\n"): %s instructions, peak %s KiB\n' "$base_ir" "$base_rss"
echo
printf '%-15s %10s %14s %9s %10s %10s %12s\n' \
    kind bytes instructions ir/byte "peak KiB" "+KiB" "+bytes/digit"

fail=0
declare -A per_byte
for kind in "${kinds[@]}"; do
    for n in "${sizes[@]}"; do
        f=$tmp/input
        make_input "$kind" "$n" "$f"
        bytes=$(wc -c <"$f" | tr -d ' ')
        ir=$(instructions "$f")
        rss=$(peak "$f")
        extra=$((bytes - base_bytes))
        ratio=$(awk -v a="$ir" -v b="$base_ir" -v n="$extra" 'BEGIN { printf "%.2f", (a - b) / n }')
        per_byte[$kind,$n]=$ratio
        if [ "$rss" = n/a ]; then
            drss=n/a
        else
            drss=$((rss - base_rss))
        fi
        per_digit=-
        if [ "$kind" = long_value ] && [ "$drss" != n/a ]; then
            per_digit=$(awk -v k="$drss" -v d="$((n - 6))" 'BEGIN { printf "%.2f", k * 1024 / d }')
        fi
        printf '%-15s %10s %14s %9s %10s %10s %12s\n' \
            "$kind" "$bytes" "$ir" "$ratio" "$rss" "$drss" "$per_digit"

        limit=30
        [ "$kind" = long_value ] && limit=70
        if awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r > l) }'; then
            echo "  over the limit: more than $limit instructions per byte" >&2
            fail=1
        fi
        if [ "$drss" != n/a ]; then
            if [ "$kind" = long_value ]; then
                if [ "$n" -ge 1000000 ] && awk -v p="$per_digit" 'BEGIN { exit !(p > 2.5) }'; then
                    echo "  over the limit: more than 2.5 bytes per digit" >&2
                    fail=1
                fi
            elif [ "$drss" -gt 64 ]; then
                echo "  over the limit: more than 64 KiB over the plain run" >&2
                fail=1
            fi
        fi
    done
done

echo
for kind in "${kinds[@]}"; do
    vals=()
    for n in "${sizes[@]}"; do vals+=("${per_byte[$kind,$n]}"); done
    spread=$(printf '%s\n' "${vals[@]}" | awk 'NR == 1 { lo = hi = $1 }
        { if ($1 < lo) lo = $1; if ($1 > hi) hi = $1 }
        END { printf "%.1f", (hi - lo) / lo * 100 }')
    verdict=ok
    if awk -v s="$spread" 'BEGIN { exit !(s > 5) }'; then verdict="over 5 %"; fail=1; fi
    printf '%-15s ir/byte spread across sizes: %s %% (%s)\n' "$kind" "$spread" "$verdict"
done
exit $fail
