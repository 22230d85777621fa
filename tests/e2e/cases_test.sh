#!/usr/bin/env bash
# Whole-program cases from one table: input bytes, what stands where the data
# file goes, and the expected status, report, console and data file.
. "$(dirname "$0")/lib.sh"

FLOOR='    0.1000000000E-98'               # a flux below 1e-99, E20.10
NAN20="$(printf '%17s' '')NaN"               # E20.10 of a NaN
INF20="$(printf '%11s' '')+Infinity"         # E20.10 of +infinity
NAN25="$(printf '%22s' '')NaN"               # free-form double, NaN
INF25="$(printf '%16s' '')+Infinity"         # free-form double, +infinity
ZERO25='  0.0000000000000000     '           # free-form double, +0
TEMPS="   208.19991627367290        247.59282177562264     "  # 0.3, 1.5
HEAD1=' Temperatura de equilibrio para rotador rapido, lento:'
HEAD3=' lambda en metros, reflejada, emitida rapido, lento'
# 0.3 written with 400 more zeros and a 1: the number text outgrows its
# first 300 characters and still reads as 0.3.
LONG="0.3$(printf '%0400d' 0)1 1.5"

# Columns: name | setup | status | report (LINE:message, - for none) |
# console | data | like (an earlier case whose console and data file this one
# must repeat byte for byte, - for none) | standard input (printf %b, up to
# the end of the row). With QUELMARIN_REFERENCE set to another build of the
# program, every case is also run with it and must leave the same bytes.
#   setup:   - nothing | old: a 100000-byte file | short: a 7-byte file |
#            previous: an earlier run's file | dir: a directory |
#            readonly / writeonly: a file of mode 444 / 222, run as a user |
#            nocreate: a directory of mode 555, run as a user |
#            dangling: a link into a missing directory | loop: a link to itself
#   console: ref (as the plain run) | head (records 1 to 6 only) |
#            nan, zero, inf (records 1 to 8, then both temperatures so) |
#            any (records 1 to 8, then one record of two doubles)
#   data:    ref | absent | unchanged | nan, inf (every flux so) |
#            emitted-floor, emitted-nan, reflected-floor (those columns so) |
#            whole (1003 records of this run's temperatures)
# The first row is the reference run that later rows are compared with.
TABLE=$(cat <<EOF
plain            |-        |0|-                                                            |ref |ref            |-     |0.3,1.5\n
blank            |-        |0|-                                                            |ref |ref            |plain |0.3 1.5\n
tab              |-        |0|-                                                            |ref |ref            |plain |0.3\t1.5\n
two-lines        |-        |0|-                                                            |ref |ref            |plain |0.3\n1.5\n
crlf             |-        |0|-                                                            |ref |ref            |plain |0.3,1.5\r\n
crlf-two-lines   |-        |0|-                                                            |ref |ref            |plain |0.3\r\n1.5\r\n
lone-cr          |-        |0|-                                                            |ref |ref            |plain |0.3\r1.5\n
point-exponent   |-        |0|-                                                            |ref |ref            |plain | .3 , 1.5E0\n
d-exponent       |-        |0|-                                                            |ref |ref            |plain |3d-1 15e-1\n
semicolon        |-        |0|-                                                            |ref |ref            |plain |0.3;1.5\n
comma-eol        |-        |0|-                                                            |ref |ref            |plain |0.3,\n1.5\n
comma-next-line  |-        |0|-                                                            |ref |ref            |plain |0.3\n,1.5\n
blank-lines      |-        |0|-                                                            |ref |ref            |plain |\n\n0.3 1.5\n
blank-crlf-lines |-        |0|-                                                            |ref |ref            |plain |\r\n  \r\n\t\n0.3 1.5\r\n
rest-discarded   |-        |0|-                                                            |ref |ref            |plain |0.3 1.5 7\n
no-line-end      |-        |0|-                                                            |ref |ref            |plain |0.3 1.5
long-number      |-        |0|-                                                            |ref |ref            |plain |${LONG}\n
sign-exponent    |-        |0|-                                                            |nan |emitted-nan    |-     |1.5+3 2-1\n
comma-separates  |-        |0|-                                                            |zero|emitted-floor  |-     |1,5\n
repeat           |-        |0|-                                                            |any |whole          |-     |2*0.5\n
largest-repeat   |-        |0|-                                                            |any |whole          |repeat|200000000*0.5\n
repeated-null    |-        |0|-                                                            |nan |nan            |-     |2*\n
leading-comma    |-        |0|-                                                            |nan |nan            |repeated-null|,1.5\n
trailing-commas  |-        |0|-                                                            |nan |nan            |repeated-null|0.3,,\n
null-between     |-        |0|-                                                            |nan |nan            |repeated-null|0.3 , , 1.5\n
slash-after      |-        |0|-                                                            |nan |nan            |repeated-null|0.3/\n
slash-alone      |-        |0|-                                                            |nan |nan            |repeated-null|/\n
semicolon-null   |-        |0|-                                                            |nan |nan            |repeated-null|0.3\n;1.5\n
inf-nan          |-        |0|-                                                            |nan |nan            |repeated-null|+inf nan\n
words-any-case   |-        |0|-                                                            |nan |nan            |repeated-null|-Infinity NaN\n
lone-point       |-        |0|-                                                            |any |reflected-floor|-     |. 1.5\n
overflow-under   |-        |0|-                                                            |inf |inf            |-     |1e400 1e-400\n
bad-word         |-        |2|21:Bad real number in item 1 of list input                   |head|absent         |-     |abc\n
two-points       |-        |2|21:Bad real number in item 1 of list input                   |head|absent         |-     |1.5.2\n
bare-exponent    |-        |2|21:Bad real number in item 1 of list input                   |head|absent         |-     |1e 2\n
bad-letter       |-        |2|21:Bad real number in item 1 of list input                   |head|absent         |-     |1.5q0\n
inf-digit        |-        |2|21:Bad real number in item 1 of list input                   |head|absent         |-     |inf5\n
nan-suffix       |-        |2|21:Bad real number in item 1 of list input                   |head|absent         |-     |nan(1)\n
two-stars        |-        |2|21:Bad real number in item 1 of list input                   |head|absent         |-     |2*3*4\n
point-star       |-        |2|21:Bad real number in item 1 of list input                   |head|absent         |-     |.5*3\n
bad-second       |-        |2|21:Bad real number in item 2 of list input                   |head|absent         |-     |0.3 x\n
comment          |-        |2|21:Bad real number in item 2 of list input                   |head|absent         |-     |0.3 ! note\n
star-apart       |-        |2|21:Bad real number in item 2 of list input                   |head|absent         |-     |2 *3\n
inf-then-word    |-        |2|21:Bad real number in item 2 of list input                   |head|absent         |-     |inf abc\n
zero-repeat      |-        |2|21:Zero repeat count in item 1 of list input                 |head|absent         |-     |0*1 2\n
repeat-overflow  |-        |2|21:Repeat count overflow in item 1 of list input             |head|absent         |-     |300000000*1\n
empty            |-        |2|21:End of file                                               |head|absent         |-     |
one-value        |-        |2|21:End of file                                               |head|absent         |-     |0.3\n
trailing-comma   |-        |2|21:End of file                                               |head|absent         |-     |0.3,
text-after       |-        |2|21:End of file                                               |head|absent         |-     |0.3 1.5 7
slash-no-end     |-        |2|21:End of file                                               |head|absent         |-     |0.3 1.5/
only-blanks      |-        |2|21:End of file                                               |head|absent         |-     |  \n\r\n\t\n
eof-keeps-file   |short    |2|21:End of file                                               |head|unchanged      |-     |0.3\n
bad-keeps-file   |old      |2|21:Bad real number in item 1 of list input                   |head|unchanged      |-     |abc\n
replace-old      |old      |0|-                                                            |ref |ref            |plain |0.3,1.5\n
replace-short    |short    |0|-                                                            |ref |ref            |plain |0.3,1.5\n
replace-previous |previous |0|-                                                            |ref |ref            |plain |0.3,1.5\n
replace-other    |previous |0|-                                                            |nan |nan            |repeated-null|2*\n
write-only-file  |writeonly|0|-                                                            |ref |ref            |plain |0.3,1.5\n
directory        |dir      |2|31:'quelmarin.dat' is a directory                            |ref |unchanged      |-     |0.3,1.5\n
no-permission    |nocreate |2|31:Permission denied trying to open file 'quelmarin.dat'    |ref |absent         |-     |0.3,1.5\n
dangling-link    |dangling |2|31:File 'quelmarin.dat' does not exist                      |ref |unchanged      |-     |0.3,1.5\n
link-loop        |loop     |2|31:Too many levels of symbolic links                         |ref |unchanged      |-     |0.3,1.5\n
read-only-file   |readonly |2|32:Cannot write to file opened for READ                      |ref |unchanged      |-     |0.3,1.5\n
EOF
)

trim() { local s=$1; s=${s#"${s%%[! ]*}"}; s=${s%"${s##*[! ]}"}; printf '%s' "$s"; }

# What stands at a path, in a form that two moments can be compared by.
state_of() {
  if [ -L "$1" ]; then echo "link:$(readlink "$1")"
  elif [ -d "$1" ]; then echo "dir:$(stat -c %a "$1"):$(find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ')"
  elif [ -e "$1" ]; then echo "file:$(stat -c %a "$1"):$(md5sum <"$1")"
  else echo absent
  fi
}

# Gives the run directory its starting state; prints the wrapper to run with.
setup() {
  local d=$1 f=$1/quelmarin.dat
  case $2 in
    -) ;;
    old) head -c 100000 /dev/zero | tr '\0' 'x' >"$f" ;;
    short) printf 'older\r\n' >"$f" ;;
    previous) cp "$WORK/plain/quelmarin.dat" "$f" ;;
    dir) mkdir "$f" ;;
    readonly|writeonly)
      printf 'kept as it was\r\n' >"$f"
      chmod "$([ "$2" = readonly ] && echo 444 || echo 222)" "$f"
      [ "$(id -u)" = 0 ] && chown -R 65534:65534 "$d"
      echo as_user ;;
    nocreate)
      chmod 555 "$d"
      [ "$(id -u)" = 0 ] && chown 65534:65534 "$d"
      echo as_user ;;
    dangling) ln -s /nonexistent-quelmarin-dir/x "$f" ;;
    loop) ln -s quelmarin.dat "$f" ;;
    *) echo "unknown setup $2" >&2; exit 2 ;;
  esac
}

temps_record() { printf ' %s %s\r\n' "$1" "$1"; }

expected_console() {  # KIND: writes the console a kind fixes, or fails
  case $1 in
    head) console_head ;;
    nan) console_head; console_tail_heading; temps_record "$NAN25" ;;
    inf) console_head; console_tail_heading; temps_record "$INF25" ;;
    zero) console_head; console_tail_heading; temps_record "$ZERO25" ;;
    *) return 1 ;;
  esac
}

check_console() {  # NAME KIND OUT
  local name=$1 kind=$2 out=$3
  case $kind in
    ref) check_file "$name: console as the plain run" "$WORK/plain.out" "$out" ;;
    any)
      { console_head; console_tail_heading; } >"$WORK/expected"
      head -c "$(wc -c <"$WORK/expected")" "$out" >"$WORK/got"
      check_file "$name: console records 1-8" "$WORK/expected" "$WORK/got"
      check "$name: console record count" 9 "$(grep -c "$CR\$" "$out")"
      check "$name: two doubles in record 9" 54 "$(sed -n 9p "$out" | wc -c)" ;;
    *)
      expected_console "$kind" >"$WORK/expected"
      check_file "$name: console" "$WORK/expected" "$out" ;;
  esac
}

# A data file of this run: the fixed records, record 2 as console record 9,
# 80-character rows ending CR LF, and the wavelengths of the plain run (they
# depend on the grid alone).
check_whole() {  # NAME DATA OUT
  local name=$1 dat=$2 out=$3
  check "$name: data records" 1003 "$(wc -l <"$dat")"
  check "$name: every record ends CR LF" 1003 "$(grep -c "$CR\$" "$dat")"
  check "$name: data ends with its last record" "$CR" "$(tail -c 2 "$dat" | head -c 1)"
  check "$name: record 1" "$HEAD1$CR" "$(sed -n 1p "$dat")"
  check "$name: record 2 is console record 9" "$(sed -n 9p "$out")" "$(sed -n 2p "$dat")"
  check "$name: record 3" "$HEAD3$CR" "$(sed -n 3p "$dat")"
  check "$name: rows of 80 characters" 1000 "$(sed -n '4,1003p' "$dat" | awk 'length($0) == 81' | wc -l)"
  cmp -s <(sed -n '4,1003p' "$dat" | cut -c1-20) "$WORK/wavelengths" &&
    pass || fail "$name: wavelengths differ from the plain run"
}

check_columns() {  # NAME DATA FIRST_COLUMN TEXT: every row holds TEXT there
  local bad
  bad=$(sed -n '4,1003p' "$2" | awk -v c="$3" -v t="$4" 'substr($0, c, length(t)) != t' | wc -l)
  check "$1: rows with [$4] from column $3" 0 "$bad"
}

every_flux() {  # FIELD TEMPERATURE: the data file in which each flux is FIELD
  printf '%s\r\n' "$HEAD1"
  temps_record "$2"
  printf '%s\r\n' "$HEAD3"
  awk -v f="$1" '{ print $0 f f f "\r" }' "$WORK/wavelengths"
}

check_data() {  # NAME KIND DIR OUT BEFORE
  local name=$1 kind=$2 dat=$3/quelmarin.dat out=$4 before=$5
  case $kind in
    ref) check_file "$name: data as the plain run" "$WORK/plain/quelmarin.dat" "$dat" ;;
    absent) check "$name: no data file" absent "$(state_of "$dat")" ;;
    unchanged) check "$name: what stood there is unchanged" "$before" "$(state_of "$dat")" ;;
    nan|inf)
      if [ "$kind" = nan ]; then every_flux "$NAN20" "$NAN25"; else every_flux "$INF20" "$INF25"; fi >"$WORK/expected"
      check_file "$name: data, every flux $kind" "$WORK/expected" "$dat" ;;
    whole) check_whole "$name" "$dat" "$out" ;;
    emitted-floor) check_whole "$name" "$dat" "$out"; check_columns "$name" "$dat" 41 "$FLOOR$FLOOR" ;;
    emitted-nan) check_whole "$name" "$dat" "$out"; check_columns "$name" "$dat" 41 "$NAN20$NAN20" ;;
    reflected-floor) check_whole "$name" "$dat" "$out"; check_columns "$name" "$dat" 21 "$FLOOR" ;;
    *) fail "$name: unknown data kind $kind" ;;
  esac
}

expected_report() {  # LINE:MESSAGE
  local line=${1%%:*} msg=${1#*:} unit
  case $line in
    21) unit="(unit = 5, file = 'stdin')" ;;
    31) unit="(unit = 1, file = '')" ;;
    32) unit="(unit = 1, file = 'quelmarin.dat')" ;;
  esac
  printf 'At line %s of file quelmarinlog %s\nquelmarin runtime error: %s\n' "$line" "$unit" "$msg"
}

# The reference run: what the texts fix of it, before anything is compared
# with it.
check_reference() {
  local d=$WORK/plain dat=$WORK/plain/quelmarin.dat
  { console_head; console_tail_heading; printf '%s\r\n' "$TEMPS"; } >"$WORK/expected"
  check_file "plain: console records 1-9" "$WORK/expected" "$WORK/plain.out"
  check "plain: size of the data file" 82163 "$(wc -c <"$dat")"
  check_whole plain "$dat" "$WORK/plain.out"
  check "plain: record 4" "    0.1023292992E-07    0.2181412821E-86$FLOOR$FLOOR$CR" "$(sed -n 4p "$dat")"
  check "plain: record 303" "    0.1000000000E-04    0.3820631924E+05    0.3735187398E+07    0.1123784179E+08$CR" "$(sed -n 303p "$dat")"
  check "plain: record 503" "    0.1000000000E-02    0.4332792902E-03    0.5229676474E+01    0.6253816556E+01$CR" "$(sed -n 503p "$dat")"
  check "plain: last wavelength" "    0.1000000000E+03" "$(sed -n 1003p "$dat" | cut -c1-20)"
  # The emitted fluxes leave the floor at rows 142 (fast) and 134 (slow).
  check "plain: row 141 fast flux floored" "$FLOOR" "$(sed -n 144p "$dat" | cut -c41-60)"
  check "plain: row 142 fast flux" "    0.2347959421E-96" "$(sed -n 145p "$dat" | cut -c41-60)"
  check "plain: row 133 slow flux floored" "$FLOOR" "$(sed -n 136p "$dat" | cut -c61-80)"
  check "plain: row 134 slow flux" "    0.3295058434E-97" "$(sed -n 137p "$dat" | cut -c61-80)"
}

cases=0
while IFS='|' read -r name setup_kind status report console data like input; do
  name=$(trim "$name"); setup_kind=$(trim "$setup_kind"); status=$(trim "$status")
  report=$(trim "$report"); console=$(trim "$console"); data=$(trim "$data"); like=$(trim "$like")
  [ -n "$name" ] || continue
  if [ "$ON_WINDOWS" = 1 ]; then
    case $setup_kind in
      dangling|loop) not_run "$name" "symbolic links of a POSIX file system"; continue ;;
      writeonly) not_run "$name" "Windows has no write-only file"; continue ;;
    esac
  fi
  cases=$((cases + 1))
  d=$(fresh "$name")
  wrapper=$(setup "$d" "$setup_kind")
  before=$(state_of "$d/quelmarin.dat")
  # shellcheck disable=SC2086  # the wrapper is a command and its words, or nothing
  run "$d" "$input" $wrapper
  # A write-only file is read back here; as root that needs no permission.
  [ "$setup_kind" = writeonly ] && chmod u+r "$d/quelmarin.dat" 2>/dev/null
  if [ "$name" = plain ]; then
    sed -n '4,1003p' "$d/quelmarin.dat" | cut -c1-20 >"$WORK/wavelengths"
    check_reference
  fi
  check "$name: status" "$status" "$(cat "$d.rc")"
  if [ "$report" = - ]; then
    check "$name: nothing on standard error" 0 "$(wc -c <"$d.err")"
  else
    expected_report "$report" >"$WORK/expected"
    check_file "$name: report" "$WORK/expected" "$d.err"
  fi
  check_console "$name" "$console" "$d.out"
  check_data "$name" "$data" "$d" "$d.out" "$before"
  if [ "$like" != - ]; then
    check_file "$name: console as $like" "$WORK/$like.out" "$d.out"
    check_file "$name: data as $like" "$WORK/$like/quelmarin.dat" "$d/quelmarin.dat"
  fi
  # Another build of the program (a Windows one is checked against Linux's)
  # must leave the very same bytes.
  if [ -n "${QUELMARIN_REFERENCE:-}" ]; then
    r=$(fresh "$name.reference")
    wrapper=$(setup "$r" "$setup_kind")
    # shellcheck disable=SC2086  # as above
    (PROG=$QUELMARIN_REFERENCE run "$r" "$input" $wrapper)
    [ "$setup_kind" = writeonly ] && chmod u+r "$r/quelmarin.dat" 2>/dev/null
    check "$name: status as the reference build" "$(cat "$r.rc")" "$(cat "$d.rc")"
    check_file "$name: report as the reference build" "$r.err" "$d.err"
    check_file "$name: console as the reference build" "$r.out" "$d.out"
    check "$name: data as the reference build" "$(state_of "$r/quelmarin.dat")" "$(state_of "$d/quelmarin.dat")"
  fi
done <<<"$TABLE"

echo "$cases cases"
finish
