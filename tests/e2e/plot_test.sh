#!/usr/bin/env bash
# The plot companion end to end: on the data file of real runs, against a
# real XML parser and a real SVG renderer, and on malformed files.
. "$(dirname "$0")/lib.sh"
PLOT=$(dirname "$PROG")/quelmarin-plot
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
for tool in xmllint rsvg-convert; do
  command -v $tool >/dev/null || { echo "FAIL: $tool missing (make deps installs it)" >&2; exit 1; }
done

# plot DIR ARGS...: runs the companion in DIR; DIR.out, DIR.err, DIR.rc.
plot() {
  local d=$1; shift
  (cd "$d" && "$PLOT" "$@" >"$d.out" 2>"$d.err"; echo $? >"$d.rc")
}
# A data file from a real run with INPUT, in a fresh directory NAME.
data_run() {
  local d; d=$(fresh "$1")
  run "$d" "$2\n"
  echo "$d"
}
# The names in a folder, hidden ones too, on one line.
listing() { (cd "$1" && ls -A | sort | tr '\n' ' ' | sed 's/ $//'); }
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8}'; }
# Number after "LABEL ... λ = " on the summary line that starts with LABEL.
summary_um() { grep -m1 "^  $2:" "$1" | sed -n 's/.*λ = \([0-9.e+-]*\) µm.*/\1/p'; }
within() { awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v != "" && v >= lo && v <= hi) }'; }
# One grid step is a hundredth of a decade.
near_grid() { awk -v v="$1" -v e="$2" 'BEGIN { d = log(v / e) / log(10); exit !(v != "" && d <= 0.0100001 && d >= -0.0100001) }'; }

# ---- The worked example --------------------------------------------------------
d=$(data_run example "0.3,1.5")
plot "$d"
check "example status" 0 "$(cat "$d.rc")"
check "example stderr" "" "$(cat "$d.err")"
check "example first line" "quelmarin.dat: imagen en quelmarin.svg" "$(head -1 "$d.out")"
if xmllint --noout "$d/quelmarin.svg" 2>"$d.xml"; then pass; else fail "example: not well-formed: $(head -3 "$d.xml")"; fi
if rsvg-convert -o "$d.png" "$d/quelmarin.svg" 2>"$d.rsvg"; then pass; else fail "example: rsvg-convert: $(cat "$d.rsvg")"; fi
check "example natural size" "960x600" "$(png_size "$d.png")"
rsvg-convert -w 480 -h 300 -o "$d.small.png" "$d/quelmarin.svg" && pass || fail "example: small render"
check "example requested size" "480x300" "$(png_size "$d.small.png")"

sed -n '/^pico/,/^cruce/p' "$d.out" >"$d.peaks"
near_grid "$(summary_um "$d.peaks" reflejada)" 0.50 && pass || fail "reflected peak: $(cat "$d.peaks")"
near_grid "$(summary_um "$d.peaks" "emitida, rotador rápido")" 13.9 && pass || fail "fast peak: $(cat "$d.peaks")"
near_grid "$(summary_um "$d.peaks" "emitida, rotador lento")" 11.7 && pass || fail "slow peak: $(cat "$d.peaks")"
sed -n '/^cruce/,/^flujo/p' "$d.out" >"$d.cross"
within "$(summary_um "$d.cross" "rotador rápido")" 4 6 && pass || fail "fast crossing: $(cat "$d.cross")"
within "$(summary_um "$d.cross" "rotador lento")" 1 "$(summary_um "$d.cross" "rotador rápido")" && pass ||
  fail "slow crossing: $(cat "$d.cross")"
for rot in "rotador rápido" "rotador lento"; do
  ratio=$(sed -n '/^flujo emitido/,$p' "$d.out" | grep "^  $rot:" | sed -n 's/.*cociente = \([0-9.e+-]*\).*/\1/p')
  within "$ratio" 0.999 1.001 && pass || fail "$rot integral ratio [$ratio]"
done

# A text-only reader gets the axes and the legend from real text.
xmllint --xpath '//*[local-name()="text"]/text()' "$d/quelmarin.svg" >"$d.text" 2>/dev/null
for label in "longitud de onda λ (m)" "longitud de onda λ (µm)" "flujo espectral (W m⁻² m⁻¹)" \
             "reflejada" "emitida, rotador rápido (T = 208.2 K)" "emitida, rotador lento (T = 247.6 K)"; do
  grep -qF "$label" "$d.text" && pass || fail "text label missing: $label"
done

# The same table with LF record ends gives the same picture and summary.
l=$(fresh example_lf)
tr -d '\r' <"$d/quelmarin.dat" >"$l/quelmarin.dat"
plot "$l"
check "LF status" 0 "$(cat "$l.rc")"
check_file "LF picture" "$d/quelmarin.svg" "$l/quelmarin.svg"
check_file "LF summary" "$d.out" "$l.out"

# The picture in the README is the one the program makes of this run.
check_file "README picture" "$ROOT/docs/quelmarin.svg" "$d/quelmarin.svg"

# Standard input, and an image name of one's own; the default sits beside the data.
s=$(fresh stdin)
(cd "$s" && "$PLOT" - -o spectrum.svg <"$d/quelmarin.dat" >"$s.out" 2>"$s.err"; echo $? >"$s.rc")
check "stdin status" 0 "$(cat "$s.rc")"
check_file "stdin picture" "$d/quelmarin.svg" "$s/spectrum.svg"
check "stdin first line" "(standard input): imagen en spectrum.svg" "$(head -1 "$s.out")"
b=$(fresh beside)
mkdir "$b/run" && cp "$d/quelmarin.dat" "$b/run/"
plot "$b" run/quelmarin.dat
check "beside status" 0 "$(cat "$b.rc")"
[ -f "$b/run/quelmarin.svg" ] && [ ! -e "$b/quelmarin.svg" ] && pass || fail "default image not beside the data"
o=$(fresh to_stdout)
cp "$d/quelmarin.dat" "$o/"
plot "$o" -o -
check_file "-o - picture" "$d/quelmarin.svg" "$o.out"
check "-o - summary on stderr" "quelmarin.dat: imagen en (salida estándar)" "$(head -1 "$o.err")"

# ---- Bad physical input: curves missing, said plainly ---------------------------
edge() {  # edge NAME INPUT MISSING_COUNT REASON
  local e; e=$(data_run "$1" "$2")
  plot "$e"
  check "$1 status" 0 "$(cat "$e.rc")"
  xmllint --noout "$e/quelmarin.svg" && pass || fail "$1: not well-formed"
  rsvg-convert -o "$e.png" "$e/quelmarin.svg" && pass || fail "$1: does not render"
  check "$1 missing in summary" "$3" "$(grep -c "sin curva: $4" "$e.out")"
  check "$1 missing in legend" "$3" "$(xmllint --xpath '//*[local-name()="text"]/text()' "$e/quelmarin.svg" | grep -c "^$4$")"
}
edge albedo_one "1,1.5" 2 "todos sus valores en el piso (1e-99 o menos)"
edge albedo_above_one "1.5,1.5" 2 "todos sus valores son NaN"
edge distance_zero "0.3,0" 3 "todos sus valores son infinitos"

# ---- Malformed files: message, line, status, and no image ----------------------
H=" Temperatura de equilibrio para rotador rapido, lento:$CR"
T="   208.19991627367290        247.59282177562264     $CR"
C=" lambda en metros, reflejada, emitida rapido, lento$CR"
R="    0.1023292992E-07    0.2181412821E-86    0.1000000000E-98    0.1000000000E-98$CR"
bad() {  # bad NAME STATUS EXPECTED_STDERR [ARG]: the file quelmarin.dat is already in place
  local d=$WORK/$1
  printf 'old picture\n' >"$d/quelmarin.svg"
  plot "$d" ${4+"$4"}
  check "$1 status" "$2" "$(cat "$d.rc")"
  check "$1 message" "$3" "$(cat "$d.err")"
  check "$1 stdout" "" "$(cat "$d.out")"
  check "$1 old picture kept" "old picture" "$(cat "$d/quelmarin.svg")"
  check "$1 no stray files" "quelmarin.dat quelmarin.svg" "$(listing "$d")"
}
datafile() {  # datafile NAME LINES...: quelmarin.dat of those records, each ended by LF
  local d; d=$(fresh "$1"); shift
  if [ $# -gt 0 ]; then printf '%s\n' "$@" >"$d/quelmarin.dat"; else : >"$d/quelmarin.dat"; fi
}
datafile short_row "$H" "$T" "$C" "$R" "    0.1047128548E-07    0.4937456911E-84    0.1000000000E-98$CR"
bad short_row 1 "quelmarin-plot: quelmarin.dat:5: expected 4 numbers, found 3 fields"
datafile letter "$H" "$T" "$C" "    0.1023292992E-07    0.2181412821E-86    0.1000000000E-98    0.10000O0000E-98$CR"
bad letter 1 'quelmarin-plot: quelmarin.dat:4: field 4 is not a number: "0.10000O0000E-98"'
datafile no_temperatures "$H" "$C" "$R"
bad no_temperatures 1 "quelmarin-plot: quelmarin.dat:2: no temperature record: found the column heading"
datafile empty
bad empty 1 'quelmarin-plot: quelmarin.dat:1: empty file: expected the heading "Temperatura de equilibrio para rotador rapido, lento:"'
datafile no_heading "$T" "$C" "$R"
bad no_heading 1 'quelmarin-plot: quelmarin.dat:1: expected the heading "Temperatura de equilibrio para rotador rapido, lento:", found "208.19991627367290        247.59282177562264"'
datafile cut_short "$H" "$T" "$C" "$R"
printf '    0.1047128548E-07    0.49' >>"$WORK/cut_short/quelmarin.dat"
bad cut_short 1 "quelmarin-plot: quelmarin.dat:5: the file ends inside this record (no line end)"
m=$(fresh missing)
printf 'old picture\n' >"$m/quelmarin.svg"
plot "$m"
check "missing status" 1 "$(cat "$m.rc")"
check "missing message" "quelmarin-plot: quelmarin.dat: No such file or directory" "$(cat "$m.err")"
check "missing old picture kept" "old picture" "$(cat "$m/quelmarin.svg")"
g=$(fresh directory)
mkdir "$g/quelmarin.dat"
plot "$g"
check "directory status" 1 "$(cat "$g.rc")"
check "directory message" "quelmarin-plot: quelmarin.dat: Is a directory" "$(cat "$g.err")"
[ ! -e "$g/quelmarin.svg" ] && pass || fail "directory: an image was written"
u=$(fresh unreadable)
cp "$d/quelmarin.dat" "$u/" && chmod 000 "$u/quelmarin.dat"
(cd "$u" && as_user "$PLOT" >"$u.out" 2>"$u.err"; echo $? >"$u.rc")
check "unreadable status" 1 "$(cat "$u.rc")"
check "unreadable message" "quelmarin-plot: quelmarin.dat: Permission denied" "$(cat "$u.err")"

# ---- Images that cannot be written ----------------------------------------------
f=$(fresh full)
cp "$d/quelmarin.dat" "$f/"
plot "$f" -o /dev/full
check "full disk status" 1 "$(cat "$f.rc")"
check "full disk message" "quelmarin-plot: /dev/full: No space left on device" "$(cat "$f.err")"
check "full disk no summary" "" "$(cat "$f.out")"
(cd "$f" && "$PLOT" >/dev/full 2>"$f.err2"; echo $? >"$f.rc2")
check "full stdout status" 1 "$(cat "$f.rc2")"
check "full stdout message" "quelmarin-plot: (standard output): No space left on device" "$(cat "$f.err2")"
p=$(fresh readonly_dir)
mkdir "$p/out" && cp "$d/quelmarin.dat" "$p/" && chmod 555 "$p/out"
(cd "$p" && as_user "$PLOT" -o out/x.svg >"$p.out" 2>"$p.err"; echo $? >"$p.rc")
check "read-only folder status" 1 "$(cat "$p.rc")"
check "read-only folder message" "quelmarin-plot: out/x.svg: Permission denied" "$(cat "$p.err")"
check "read-only folder untouched" "" "$(ls -A "$p/out")"
i=$(fresh itself)
cp "$d/quelmarin.dat" "$i/"
plot "$i" -o quelmarin.dat
check "itself status" 1 "$(cat "$i.rc")"
check_file "itself data kept" "$d/quelmarin.dat" "$i/quelmarin.dat"
# An existing image is replaced whole, keeping its mode.
r=$(fresh replace)
cp "$d/quelmarin.dat" "$r/" && printf 'old\n' >"$r/quelmarin.svg" && chmod 640 "$r/quelmarin.svg"
plot "$r"
check "replace status" 0 "$(cat "$r.rc")"
check_file "replace picture" "$d/quelmarin.svg" "$r/quelmarin.svg"
check "replace mode" "640" "$(stat -c %a "$r/quelmarin.svg")"
check "replace no stray files" "quelmarin.dat quelmarin.svg" "$(listing "$r")"

# A failed write leaves the old image whole, also through a symbolic link,
# and no temporary file behind.
x=$(fresh too_big)
cp "$d/quelmarin.dat" "$x/" && printf 'old\n' >"$x/real.svg" && ln -s real.svg "$x/link.svg"
printf 'old\n' >"$x/plain.svg"
for out in plain.svg link.svg; do
  (cd "$x" && trap '' XFSZ && ulimit -f 20 && "$PLOT" -o $out >"$x.out" 2>"$x.err"; echo $? >"$x.rc")
  check "too big $out status" 1 "$(cat "$x.rc")"
  check "too big $out message" "quelmarin-plot: $out: File too large" "$(cat "$x.err")"
done
check "too big plain kept" "old" "$(cat "$x/plain.svg")"
check "too big linked file kept" "old" "$(cat "$x/real.svg")"
check "too big no stray files" "link.svg plain.svg quelmarin.dat real.svg" "$(listing "$x")"
ln -s made_big.svg "$x/dangling_big.svg"
(cd "$x" && trap '' XFSZ && ulimit -f 20 && "$PLOT" -o dangling_big.svg >"$x.out" 2>"$x.err"; echo $? >"$x.rc")
check "too big dangling status" 1 "$(cat "$x.rc")"
check "too big dangling nothing left" "dangling_big.svg link.svg plain.svg quelmarin.dat real.svg" \
  "$(listing "$x")"
rm "$x/dangling_big.svg"
plot "$x" -o link.svg
check "through a link status" 0 "$(cat "$x.rc")"
[ -L "$x/link.svg" ] && pass || fail "the link was replaced by a file"
check_file "through a link picture" "$d/quelmarin.svg" "$x/real.svg"
ln -s made.svg "$x/dangling.svg"
plot "$x" -o dangling.svg
check "dangling link status" 0 "$(cat "$x.rc")"
[ -L "$x/dangling.svg" ] && pass || fail "the dangling link was replaced"
check_file "dangling link picture" "$d/quelmarin.svg" "$x/made.svg"
# A name as long as a folder allows.
long=$(printf 'a%.0s' $(seq 251)).svg
plot "$x" -o "$long"
check "long name status" 0 "$(cat "$x.rc")"
check_file "long name picture" "$d/quelmarin.svg" "$x/$long"
rm -f "$x/$long"
# Standard output under another name: the image is appended as it stands
# and the summary goes to standard error.
printf 'earlier\n' >"$x/log.txt"
(cd "$x" && "$PLOT" -o /dev/stdout >>log.txt 2>"$x.err"; echo $? >"$x.rc")
check "/dev/stdout status" 0 "$(cat "$x.rc")"
check "/dev/stdout earlier kept" "earlier" "$(head -1 "$x/log.txt")"
tail -n +2 "$x/log.txt" >"$x.appended"
check_file "/dev/stdout picture" "$d/quelmarin.svg" "$x.appended"
check "/dev/stdout summary on stderr" "quelmarin.dat: imagen en /dev/stdout" "$(head -1 "$x.err")"
# A read-only image is kept.
k=$(fresh read_only_image)
cp "$d/quelmarin.dat" "$k/" && printf 'old\n' >"$k/quelmarin.svg" && chmod 444 "$k/quelmarin.svg"
(cd "$k" && as_user "$PLOT" >"$k.out" 2>"$k.err"; echo $? >"$k.rc")
check "read-only image status" 1 "$(cat "$k.rc")"
check "read-only image message" "quelmarin-plot: quelmarin.svg: Permission denied" "$(cat "$k.err")"
check "read-only image kept" "old" "$(cat "$k/quelmarin.svg")"
# Records ended by CR CR LF (a file converted twice) read as the others.
c=$(fresh crcrlf)
sed 's/\r$/\r\r/' "$d/quelmarin.dat" >"$c/quelmarin.dat"
plot "$c"
check "CR CR LF status" 0 "$(cat "$c.rc")"
check_file "CR CR LF picture" "$d/quelmarin.svg" "$c/quelmarin.svg"

# ---- Usage ---------------------------------------------------------------------
z=$(fresh usage)
usage() {  # usage NAME STATUS FIRST_STDERR_LINE ARGS...
  local name=$1 st=$2 msg=$3; shift 3
  plot "$z" "$@"
  check "$name status" "$st" "$(cat "$z.rc")"
  check "$name message" "$msg" "$(head -1 "$z.err")"
  [ ! -e "$z/quelmarin.svg" ] && pass || fail "$name: an image was written"
}
usage unknown_option 2 "quelmarin-plot: unknown option '-x'" -x
usage unknown_long 2 "quelmarin-plot: unknown option '--width=3'" --width=3
usage two_files 2 "quelmarin-plot: more than one data file ('a.dat', 'b.dat')" a.dat b.dat
usage o_without_name 2 "quelmarin-plot: option '-o' needs an argument" -o
check "usage hint" "Try 'quelmarin-plot --help' for more information." "$(sed -n 2p "$z.err")"
usage empty_data 2 "quelmarin-plot: the data file name is empty" ""
usage empty_image 2 "quelmarin-plot: the image name is empty" -o ""
# Every way of naming the image, and a data file whose name starts with -.
forms=$(fresh forms)
cp "$d/quelmarin.dat" "$forms/-data.dat"
for form in "-oa.svg" "--output=a.svg" "--output a.svg" "-o a.svg"; do
  rm -f "$forms/a.svg"
  # shellcheck disable=SC2086
  plot "$forms" $form -- -data.dat
  check "form $form status" 0 "$(cat "$forms.rc")"
  check_file "form $form picture" "$d/quelmarin.svg" "$forms/a.svg"
done
plot "$forms" -- -data.dat
check "-- status" 0 "$(cat "$forms.rc")"
check_file "-- picture beside" "$d/quelmarin.svg" "$forms/quelmarin.svg"
for h in -h --help; do
  plot "$z" $h
  check "$h status" 0 "$(cat "$z.rc")"
  check "$h usage" "Usage: quelmarin-plot [FILE] [-o OUT]" "$(head -1 "$z.out")"
  check "$h stderr" "" "$(cat "$z.err")"
done

finish
