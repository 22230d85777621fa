#!/usr/bin/env bash
# The plot companion end to end: on the data file of real runs, against a
# real XML parser and a real SVG renderer, on malformed files and tables cut
# short, and how the image is written (under strace, where no temporary
# file may show). A Windows build under wine runs the same cases but those
# with no Windows counterpart, and its own on Windows names.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/plot_lib.sh"

# ---- The worked example --------------------------------------------------------
d=$(data_run example "0.3,1.5")
plot "$d"
check "example status" 0 "$(cat "$d.rc")"
check "example stderr" "" "$(cat "$d.err")"
check "example first line" "quelmarin.dat: imagen en quelmarin.svg" "$(head -1 "$d.out")"
if xmllint --noout "$d/quelmarin.svg" 2>"$d.xml"; then pass; else fail "example: not well-formed: $(head -3 "$d.xml")"; fi
if rsvg-convert -o "$d.png" "$d/quelmarin.svg" 2>"$d.rsvg"; then pass; else fail "example: rsvg-convert: $(cat "$d.rsvg")"; fi
check "example natural size" "960x720" "$(png_size "$d.png")"
rsvg-convert -w 480 -h 360 -o "$d.small.png" "$d/quelmarin.svg" && pass || fail "example: small render"
check "example requested size" "480x360" "$(png_size "$d.small.png")"

sed -n '/^pico/,/^cruce/p' "$d.out" >"$d.peaks"
near_grid "$(summary_um "$d.peaks" reflejada "fila λ")" 0.50 && pass || fail "reflected peak: $(cat "$d.peaks")"
near_grid "$(summary_um "$d.peaks" "emitida, rotador rápido" "fila λ")" 13.9 && pass || fail "fast peak: $(cat "$d.peaks")"
near_grid "$(summary_um "$d.peaks" "emitida, rotador lento" "fila λ")" 11.7 && pass || fail "slow peak: $(cat "$d.peaks")"
# Wien's b/T lies within half a step of the row's peak.
for curve in reflejada "emitida, rotador rápido" "emitida, rotador lento"; do
  row=$(summary_um "$d.peaks" "$curve" "fila λ") wien=$(summary_um "$d.peaks" "$curve" "Wien λ")
  awk -v r="$row" -v w="$wien" 'BEGIN { d = log(r / w) / log(10); exit !(r != "" && w != "" && d <= 0.0050001 && d >= -0.0050001) }' &&
    pass || fail "$curve: the row's peak [$row] is not within half a step of Wien's [$wien]"
done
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

# The picture and the summary in the student's guide are the ones the program makes
# of this run, byte for byte on every system: LF line ends, UTF-8 text.
check_file "guide picture" "$ROOT/docs/quelmarin.svg" "$d/quelmarin.svg"
sed -n '/^    \$ make plot/,/^$/p' "$ROOT/docs/guia.md" | sed '1d;$d;s/^    //' >"$WORK/readme.summary"
check_file "guide summary" "$WORK/readme.summary" "$d.out"

# Standard input, and an image name of one's own; the default sits beside the data.
s=$(fresh stdin)
(cd "$s" && "$PLOT" - -o spectrum.svg <"$d/quelmarin.dat" >"$s.out" 2>"$s.err"; echo $? >"$s.rc")
check "stdin status" 0 "$(cat "$s.rc")"
check_file "stdin picture" "$d/quelmarin.svg" "$s/spectrum.svg"
check "stdin first line" "(standard input): imagen en spectrum.svg" "$(head -1 "$s.out")"
(cd "$s" && "$PLOT" <"$d/quelmarin.dat" - >"$s.out" 2>"$s.err"; echo $? >"$s.rc")
check "stdin default status" 0 "$(cat "$s.rc")"
check "stdin default first line" "(standard input): imagen en quelmarin.svg" "$(head -1 "$s.out")"
check_file "stdin default picture" "$d/quelmarin.svg" "$s/quelmarin.svg"
b=$(fresh beside)
mkdir "$b/run" && cp "$d/quelmarin.dat" "$b/run/"
plot "$b" run/quelmarin.dat
check "beside status" 0 "$(cat "$b.rc")"
[ -f "$b/run/quelmarin.svg" ] && [ ! -e "$b/quelmarin.svg" ] && pass || fail "default image not beside the data"
# Several data files in one folder: each image is named after its file,
# its last extension made .svg, and the summary's first line says so.
n=$(fresh named)
mkdir "$n/runs.v2"
for f in venus.dat marte.txt ceres .io runs.v2/europa.dat runs.v2/fobos; do cp "$d/quelmarin.dat" "$n/$f"; done
for f in venus.dat marte.txt ceres .io runs.v2/europa.dat runs.v2/fobos; do
  case $f in
    .*) image=$f.svg ;;
    *.dat | *.txt) image=${f%.*}.svg ;;
    *) image=$f.svg ;;
  esac
  plot "$n" "$f"
  check "named $f status" 0 "$(cat "$n.rc")"
  check "named $f first line" "$f: imagen en $image" "$(head -1 "$n.out")"
  check_file "named $f picture" "$d/quelmarin.svg" "$n/$image"
done
check "named images beside their files" ".io .io.svg ceres ceres.svg marte.svg marte.txt runs.v2 venus.dat venus.svg" \
  "$(listing "$n")"
check "named images in the subfolder" "europa.dat europa.svg fobos fobos.svg" "$(listing "$n/runs.v2")"
# A data file named .svg would be its own image.
cp "$d/quelmarin.dat" "$n/titan.svg"
plot "$n" titan.svg
check "named .svg status" 1 "$(cat "$n.rc")"
check "named .svg message" \
  "quelmarin-plot: titan.svg: is the data file being read; choose another image name with -o" "$(cat "$n.err")"
check_file "named .svg data kept" "$d/quelmarin.dat" "$n/titan.svg"
o=$(fresh to_stdout)
cp "$d/quelmarin.dat" "$o/"
plot "$o" -o -
check_file "-o - picture" "$d/quelmarin.svg" "$o.out"
check "-o - summary on stderr" "quelmarin.dat: imagen en (salida estándar)" "$(head -1 "$o.err")"
tail -n +2 "$WORK/readme.summary" >"$o.want" && tail -n +2 "$o.err" >"$o.got"
check_file "-o - summary bytes" "$o.want" "$o.got"

# ---- Which run made the file: read back from the file alone ---------------------
# The expected texts were worked out apart from the program (mpmath, 50
# digits, on the model's formulas and constants): Wien's b/T, the crossing
# as the root of e(λ) = r(λ), the emitted flux integrated over the table's
# wavelengths. The folders are named for nothing in the run.
# Columns: input | the summary's first line | Wien λ, rápido | Wien λ, lento |
# cruce, rápido | cruce, lento | integrado, rápido | integrado, lento
n=0
while IFS='|' read -r input line wf ws cf cs ff fs; do
  n=$((n + 1))
  r=$(data_run "read_back_$n" "$input")
  plot "$r"
  check "read back $n status" 0 "$(cat "$r.rc")"
  check "read back $n first line" "$line" "$(sed -n 2p "$r.out")"
  # A run that cannot be told says so in the title, and why in the legend.
  title=$line
  case $line in "albedo y distancia no recuperables: "*) title="albedo y distancia no recuperables" ;; esac
  check "read back $n title" "Flujo espectral reflejado y emitido: $title" \
    "$(xmllint --xpath 'string(//*[local-name()="title"])' "$r/quelmarin.svg")"
  check "read back $n description" "$line" \
    "$(xmllint --xpath 'string(//*[local-name()="desc"])' "$r/quelmarin.svg" | head -1)"
  [ -n "$wf" ] || continue
  grep -qF "  emitida, rotador rápido: fila λ = " "$r.out" && grep -qF "; Wien λ = $wf" "$r.out" &&
    grep -qF "; Wien λ = $ws" "$r.out" && pass || fail "read back $n: Wien $wf, $ws not in: $(cat "$r.out")"
  if [ "$cf" = - ]; then
    check "read back $n no crossing" 2 "$(grep -c '^  rotador .*: sin cruce: falta la curva reflejada$' "$r.out")"
  else
    check "read back $n crossings" "  rotador rápido: λ = $cf|  rotador lento: λ = $cs" \
      "$(sed -n '/^cruce/,/^flujo/p' "$r.out" | grep '^  rotador' | paste -sd '|')"
  fi
  for pair in "rápido $ff" "lento $fs"; do
    # shellcheck disable=SC2086  # the pair's two words
    set -- $pair
    grep -qF "  rotador $1: $2 W m⁻², σT⁴ = $2 W m⁻², cociente = 1.000000 (la tabla cubre el espectro)" "$r.out" &&
      pass || fail "read back $n: integral $pair not in: $(cat "$r.out")"
  done
done <<'RUNS'
0.3,1.5|albedo 0.3, distancia 1.5 UA|13.92 µm|11.70 µm|5.684 µm|4.686 µm|106.548|213.095
0.05,1|albedo 0.05, distancia 1 UA|10.53 µm|8.854 µm|3.830 µm|3.158 µm|325.351|650.702
0.9,5.2|albedo 0.9, distancia 5.2 UA|42.15 µm|35.44 µm|17.02 µm|14.08 µm|1.26655|2.53310
0,1|albedo 0, distancia 1 UA|10.39 µm|8.741 µm|-|-|342.475|684.950
0.99,1|albedo 0.99, distancia 1 UA|32.87 µm|27.64 µm|18.52 µm|15.21 µm|3.42475|6.84950
0,3 1,5|albedo 0, distancia 3 UA
1,1.5|albedo 1, distancia 1.5 UA
1.5,1.5|albedo y distancia no recuperables: temperatura NaN (un valor que faltó en la entrada, como en «,1.5», un albedo mayor que 1 o una distancia negativa)
0.3,-1|albedo y distancia no recuperables: temperatura NaN (un valor que faltó en la entrada, como en «,1.5», un albedo mayor que 1 o una distancia negativa)
0.3,0|albedo y distancia no recuperables: temperatura infinita (distancia 0)
,1.5|albedo y distancia no recuperables: temperatura NaN (un valor que faltó en la entrada, como en «,1.5», un albedo mayor que 1 o una distancia negativa)
0.5,1e55|albedo y distancia no recuperables: toda la reflejada en el piso (1e-99 o menos), donde la dejaría también un albedo mayor que 0 a la distancia de esta temperatura
RUNS
# Closer to the Sun than its radius: said in the summary and the picture.
r=$(data_run inside_sun "0.3,0.001")
plot "$r"
check "inside the Sun: summary" "aviso: el cuerpo estaría dentro del Sol: la distancia es menor que su radio, 0.004652 UA" "$(sed -n 3p "$r.out")"
check "inside the Sun: picture" "el cuerpo estaría dentro del Sol" \
  "$(xmllint --xpath '//*[local-name()="text"]/text()' "$r/quelmarin.svg" | grep 'dentro del Sol')"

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
# A Ctrl+Z is a byte like any other, not the end of the file (as Windows
# text mode would have it), read from a file or from standard input.
datafile ctrl_z "$H" "$T" "$C" "$R" $'\x1a'"$R"
bad ctrl_z 1 "quelmarin-plot: quelmarin.dat:5: expected 4 numbers, found 5 fields"
(cd "$WORK/ctrl_z" && "$PLOT" - <quelmarin.dat >"$WORK/ctrl_z.out" 2>"$WORK/ctrl_z.err"; echo $? >"$WORK/ctrl_z.rc")
check "ctrl_z stdin status" 1 "$(cat "$WORK/ctrl_z.rc")"
check "ctrl_z stdin message" "quelmarin-plot: (standard input):5: expected 4 numbers, found 5 fields" \
  "$(cat "$WORK/ctrl_z.err")"
datafile cut_short "$H" "$T" "$C" "$R"
printf '    0.1047128548E-07    0.49' >>"$WORK/cut_short/quelmarin.dat"
bad cut_short 1 "quelmarin-plot: quelmarin.dat:5: the file ends inside row 2: the last whole row is row 1, at 1.023292992e-08 m; --partial draws the rows before it"
# --partial draws a table cut short, never a bad one.
bad short_row 1 "quelmarin-plot: quelmarin.dat:5: expected 4 numbers, found 3 fields" --partial
datafile cut_heading
printf ' Temperatura de equilibrio' >"$WORK/cut_heading/quelmarin.dat"
bad cut_heading 1 "quelmarin-plot: quelmarin.dat:1: the file ends inside this record (no line end)" --partial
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
if [ "$ON_WINDOWS" = 1 ]; then
  not_run unreadable "a mode of 000 means nothing to wine run as root"
else
  u=$(fresh unreadable)
  cp "$d/quelmarin.dat" "$u/" && chmod 000 "$u/quelmarin.dat"
  (cd "$u" && as_user "$PLOT" >"$u.out" 2>"$u.err"; echo $? >"$u.rc")
  check "unreadable status" 1 "$(cat "$u.rc")"
  check "unreadable message" "quelmarin-plot: quelmarin.dat: Permission denied" "$(cat "$u.err")"
fi

# ---- Tables cut short ------------------------------------------------------------
# A run killed mid-table leaves a file that ends inside a row; one stopped
# by a full disk, a file that ends after a whole row short of 100 m; and a
# file cut just before its end, the 100 m row without its CR LF. Each is
# refused, naming its last whole row, with no image; --partial draws the
# whole rows, and the summary and the picture say the table is incomplete.
cut_file() {  # cut_file NAME: a fresh NAME/quelmarin.dat holding standard input
  local c; c=$(fresh "$1")
  cat >"$c/quelmarin.dat"
}
partial() {  # partial NAME ROWS NOTICE: the cut file drawn with --partial
  local p=$WORK/$1
  plot "$p" --partial
  check "$1 --partial status" 0 "$(cat "$p.rc")"
  check "$1 --partial stderr" "" "$(cat "$p.err")"
  check "$1 --partial first line" "quelmarin.dat: imagen en quelmarin.svg" "$(head -1 "$p.out")"
  check "$1 --partial notice" "aviso: tabla incompleta, dibujada con --partial: $3" "$(sed -n 3p "$p.out")"
  check "$1 --partial rows" "filas: $2" "$(sed -n 4p "$p.out" | cut -d, -f1)"
  xmllint --noout "$p/quelmarin.svg" && pass || fail "$1 --partial: not well-formed"
  rsvg-convert -o "$p.png" "$p/quelmarin.svg" && pass || fail "$1 --partial: does not render"
  xmllint --xpath '//*[local-name()="text"]/text()' "$p/quelmarin.svg" >"$p.text" 2>/dev/null
  grep -qxF "Tabla incompleta (--partial)" "$p.text" && pass || fail "$1 --partial: no notice in the picture"
  check "$1 --partial no stray files" "quelmarin.dat quelmarin.svg" "$(listing "$p")"
}
{ head -n 502 "$d/quelmarin.dat"; sed -n 503p "$d/quelmarin.dat" | head -c 50; } | cut_file killed
bad killed 1 "quelmarin-plot: quelmarin.dat:503: the file ends inside row 500: the last whole row is row 499, at 0.000977237221 m; --partial draws the rows before it"
partial killed 499 "el archivo termina dentro de la fila 500; la última fila entera es la 499, λ = 977.2 µm"
head -n 702 "$d/quelmarin.dat" | cut_file full_table
bad full_table 1 "quelmarin-plot: quelmarin.dat:702: the table stops at row 699, at 0.0977237221 m, not at the grid's last wavelength, 100 m; --partial draws it anyway"
partial full_table 699 "la tabla termina en la fila 699, λ = 97.72 mm, y no en el final de la malla (λ = 100.0 m)"
head -c -2 "$d/quelmarin.dat" | cut_file no_line_end
bad no_line_end 1 "quelmarin-plot: quelmarin.dat:1003: row 1000, at 100 m, has no line end: the last whole row is row 999, at 97.7237221 m; --partial draws the rows before it"
partial no_line_end 999 "a la fila 1000 le falta el fin de línea; la última fila entera es la 999, λ = 97.72 m"
head -n 3 "$d/quelmarin.dat" | cut_file no_rows
bad no_rows 1 "quelmarin-plot: quelmarin.dat:3: the table has no rows; --partial draws it anyway"
partial no_rows 0 "la tabla no tiene filas"
# Through a pipe, as from a run that is still writing or was killed.
(cd "$WORK/full_table" && "$PLOT" - <quelmarin.dat >"$WORK/full_table.out" 2>"$WORK/full_table.err"
 echo $? >"$WORK/full_table.rc")
check "cut stdin status" 1 "$(cat "$WORK/full_table.rc")"
check "cut stdin message" "quelmarin-plot: (standard input):702: the table stops at row 699, at 0.0977237221 m, not at the grid's last wavelength, 100 m; --partial draws it anyway" \
  "$(cat "$WORK/full_table.err")"
# One empty line after the last row is a whole table (CR LF or LF); a second is not.
for end in '\r\n' '\n'; do
  { cat "$d/quelmarin.dat"; printf '%b' "$end"; } | cut_file empty_line
  plot "$WORK/empty_line"
  check "empty line $end status" 0 "$(cat "$WORK/empty_line.rc")"
  check_file "empty line $end picture" "$d/quelmarin.svg" "$WORK/empty_line/quelmarin.svg"
  check_file "empty line $end summary" "$d.out" "$WORK/empty_line.out"
done
{ cat "$d/quelmarin.dat"; printf '\r\n\r\n'; } | cut_file two_empty_lines
bad two_empty_lines 1 "quelmarin-plot: quelmarin.dat:1004: expected 4 numbers, found 0 fields"
# A whole table with --partial is drawn as without it.
cp "$d/quelmarin.dat" "$(fresh whole_partial)/"
plot "$WORK/whole_partial" --partial
check "whole --partial status" 0 "$(cat "$WORK/whole_partial.rc")"
check_file "whole --partial picture" "$d/quelmarin.svg" "$WORK/whole_partial/quelmarin.svg"
check_file "whole --partial summary" "$d.out" "$WORK/whole_partial.out"

# ---- Crafted files end, quickly ---------------------------------------------------
# The plot fuzz target's seeds as data files (after their first byte, the
# target's own), extreme exponents among them: each drawn or refused, alone,
# beside itself and as temperatures, well inside a bound that minutes of
# work would pass.
limit=10
[ "$ON_WINDOWS" = 1 ] && limit=60
for seed in "$ROOT"/tests/fuzz/plot_corpus/*; do
  name=crafted_$(basename "$seed")
  c=$(fresh "$name")
  tail -c +2 "$seed" >"$c/quelmarin.dat"
  cp "$c/quelmarin.dat" "$c/otro.dat"
  for way in "alone quelmarin.svg" "beside both.svg otro.dat -o both.svg" \
             "temperatures temps.svg --temperaturas -o temps.svg"; do
    read -r how image args <<<"$way"
    # shellcheck disable=SC2086  # the words of args
    (cd "$c" && timeout "$limit" "$PLOT" --partial quelmarin.dat $args >"$c.out" 2>"$c.err"
     echo $? >"$c.rc")
    case $(cat "$c.rc") in
      0) xmllint --noout "$c/$image" 2>/dev/null && pass || fail "$name $how: not well-formed" ;;
      1) [ -s "$c.err" ] && pass || fail "$name $how: refused without a message" ;;
      *) fail "$name $how: status $(cat "$c.rc") (124: still at work after $limit s): $(head -c 300 "$c.err")" ;;
    esac
  done
done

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
usage stdin_twice 2 "quelmarin-plot: standard input ('-') given more than once" - a.dat -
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
check_file "-- picture beside" "$d/quelmarin.svg" "$forms/-data.svg"
for h in -h --help; do
  plot "$z" $h
  check "$h status" 0 "$(cat "$z.rc")"
  check "$h usage" "Usage: quelmarin-plot [FILE...] [-o OUT] [--csv CSV [--decimal-comma]] [--partial]" "$(head -1 "$z.out")"
  check "$h stderr" "" "$(cat "$z.err")"
done

finish
