#!/usr/bin/env bash
# The plot companion end to end: on the data file of real runs, against a
# real XML parser and a real SVG renderer, on malformed files and tables cut
# short, and how the image is written (under strace, where no temporary
# file may show). A Windows build under wine runs the same cases but those
# with no Windows counterpart, and its own on Windows names.
. "$(dirname "$0")/lib.sh"
PLOT=$(dirname "$PROG")/quelmarin-plot
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
for tool in xmllint rsvg-convert strace; do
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
# The wavelength after "KEY = " (default "λ") on the summary line that
# starts with LABEL, in µm whatever unit the summary gives it in.
summary_um() {  # summary_um FILE LABEL [KEY]
  grep -m1 "^  $2:" "$1" | sed -n "s/.*${3:-λ} = \([0-9.e+-]*\) \([^ ;,]*\).*/\1 \2/p" |
    awk '{ f = $2 == "nm" ? 1e-3 : $2 == "µm" ? 1 : $2 == "mm" ? 1e3 : $2 == "m" ? 1e6 : 0
           if (f) printf "%.10g\n", $1 * f }'
}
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

# The picture and the summary in the README are the ones the program makes
# of this run, byte for byte on every system: LF line ends, UTF-8 text.
check_file "README picture" "$ROOT/docs/quelmarin.svg" "$d/quelmarin.svg"
sed -n '/^    \$ make plot/,/^$/p' "$ROOT/README.md" | sed '1d;$d;s/^    //' >"$WORK/readme.summary"
check_file "README summary" "$WORK/readme.summary" "$d.out"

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
  check "read back $n title" "Flujo espectral reflejado y emitido: $line" \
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
1.5,1.5|albedo y distancia no recuperables: temperatura NaN (albedo > 1 o distancia < 0)
0.3,-1|albedo y distancia no recuperables: temperatura NaN (albedo > 1 o distancia < 0)
0.3,0|albedo y distancia no recuperables: temperatura infinita (distancia 0)
RUNS

# ---- PNG and PDF -----------------------------------------------------------------
# By the image's extension, in any case, rendered from the very SVG: the PNG
# is what rsvg-convert makes of the SVG file, byte for byte. A build without
# librsvg (every Windows build) refuses them as bad usage, before reading
# anything, and writes nothing.
renderer=${QUELMARIN_PLOT_RENDERER:-librsvg}
[ "$ON_WINDOWS" = 1 ] && renderer=off
g=$(fresh formats)
cp "$d/quelmarin.dat" "$g/"
if [ "$renderer" = librsvg ]; then
  plot "$g" -o espectro.png
  check "png status" 0 "$(cat "$g.rc")"
  check "png first line" "quelmarin.dat: imagen en espectro.png" "$(head -1 "$g.out")"
  tail -n +2 "$g.out" >"$g.summary" && tail -n +2 "$d.out" >"$d.summary"
  check_file "png summary" "$d.summary" "$g.summary"
  check "png signature" "89504e470d0a1a0a" "$(od -An -tx1 -N8 "$g/espectro.png" | tr -d ' \n')"
  check "png size" "960x720" "$(png_size "$g/espectro.png")"
  rsvg-convert -o "$g.rsvg.png" "$d/quelmarin.svg"
  check_file "png as rsvg-convert draws the svg" "$g.rsvg.png" "$g/espectro.png"
  plot "$g" -o INFORME.PDF
  check "pdf status" 0 "$(cat "$g.rc")"
  check "pdf header" "%PDF-" "$(head -c 5 "$g/INFORME.PDF")"
  check "pdf page" 1 "$(grep -ac '/MediaBox \[ 0 0 720 540 \]' "$g/INFORME.PDF")"
  if command -v pdfinfo >/dev/null; then
    pdfinfo "$g/INFORME.PDF" >"$g.pdfinfo" 2>&1
    check "pdfinfo pages" 1 "$(sed -n 's/^Pages: *//p' "$g.pdfinfo")"
    check "pdfinfo size" "720 x 540 pts" "$(sed -n 's/^Page size: *//p' "$g.pdfinfo")"
  else
    not_run pdfinfo "poppler-utils is not installed"
  fi
  check "png and pdf beside the data" "INFORME.PDF espectro.png quelmarin.dat" "$(listing "$g")"
  # Through the same replacement as the SVG: a PNG that cannot be written
  # whole leaves the old one, and no temporary file.
  printf 'old\n' >"$g/espectro.png"
  (cd "$g" && trap '' XFSZ && ulimit -f 20 && "$PLOT" -o espectro.png >"$g.out" 2>"$g.err"; echo $? >"$g.rc")
  check "png too big status" 1 "$(cat "$g.rc")"
  check "png too big message" "quelmarin-plot: espectro.png: File too large" "$(cat "$g.err")"
  check "png too big kept" "old" "$(cat "$g/espectro.png")"
  check "png too big no stray files" "INFORME.PDF espectro.png quelmarin.dat" "$(listing "$g")"
  plot "$g" -o espectro.png
  check_file "png replaced" "$g.rsvg.png" "$g/espectro.png"
  check "--help names the formats" "This build writes SVG, PNG and PDF." "$(cd "$g" && "$PLOT" --help | tail -1)"
else
  printf 'old picture\n' >"$g/espectro.png"
  refusal="esta versión escribe solo imágenes SVG, no PNG ni PDF; para un PDF, abra el SVG en un navegador e imprímalo como PDF"
  for out in espectro.png espectro.pdf ESPECTRO.PDF; do
    plot "$g" -o $out
    check "$out without librsvg: status" 2 "$(cat "$g.rc")"
    check "$out without librsvg: message" "quelmarin-plot: $out: $refusal" \
      "$(head -1 "$g.err")"
    check "$out without librsvg: no summary" "" "$(cat "$g.out")"
  done
  check "without librsvg: old picture kept" "old picture" "$(cat "$g/espectro.png")"
  check "without librsvg: nothing written" "espectro.png quelmarin.dat" "$(listing "$g")"
  # Before the data file is read: a missing one is not the complaint.
  plot "$g" -o espectro.pdf missing.dat
  check "without librsvg: said first" "quelmarin-plot: espectro.pdf: $refusal" \
    "$(head -1 "$g.err")"
  check "without librsvg: --help says so" "This build writes SVG alone: PNG and PDF need librsvg." \
    "$(cd "$g" && "$PLOT" --help | tail -1)"
  # A Linux build configured to find librsvg that did not, though it is there:
  # configured before librsvg2-dev was installed, and not since.
  if [ "$renderer" = none ] && command -v pkg-config >/dev/null && pkg-config --exists librsvg-2.0; then
    fail "the build found no librsvg, but pkg-config does now: configure the build folder again"
  fi
fi

# ---- Tables for spreadsheets ------------------------------------------------------
# Read back with Python's CSV reader: header lines that start with a letter,
# then every row of the data file with its values to ten digits, in both
# forms (a decimal point and ',', a decimal comma and ';').
csv_check() {  # csv_check NAME CSV DATA SEPARATOR
  python3 - "$2" "$3" "$4" <<'PY'
import csv, math, sys
path, data, sep = sys.argv[1], sys.argv[2], sys.argv[3]
raw = open(path, "rb").read()
raw.decode("utf-8")
lines = list(csv.reader(open(path, encoding="utf-8", newline=""), delimiter=sep))
head = [l for l in lines if not l[0][:1].isdigit()]
rows = [l for l in lines if l[0][:1].isdigit()]
assert len(head) == 5 and all(l[0][:1].isalpha() for l in head), head
assert lines[:5] == head, "the header lines come first"
num = lambda f: float(f.replace(",", ".")) if sep == ";" else float(f)
temps = open(data, encoding="latin-1").read().splitlines()[1].split()
assert num(head[2][1]) == float(temps[0]) and num(head[3][1]) == float(temps[1]), head
table = [l.split() for l in open(data, encoding="latin-1").read().splitlines()[3:]]
assert len(rows) == len(table) == 1000, (len(rows), len(table))
for got, want in zip(rows, table):
    assert len(got) == 5, got
    if sep == ";":
        assert all("." not in f for f in got), got
    w = [float(x) for x in want]
    g = [num(x) for x in got]
    assert g[0] == w[0] and g[2:] == w[1:], (got, want)
    assert math.isclose(g[1], w[0] * 1e6, rel_tol=1e-9), (got, want)
print(head[0][1], head[1][1])
PY
}
c=$(fresh csv)
cp "$d/quelmarin.dat" "$c/"
plot "$c" --csv tabla.csv
check "csv status" 0 "$(cat "$c.rc")"
check "csv said" "quelmarin.dat: tabla en tabla.csv" "$(sed -n 2p "$c.out")"
check "csv read back" "3.000000000E-01 1.500000000E+00" "$(csv_check csv "$c/tabla.csv" "$c/quelmarin.dat" , 2>&1)"
plot "$c" --csv=coma.csv --decimal-comma
check "csv decimal comma status" 0 "$(cat "$c.rc")"
check "csv decimal comma read back" "3,000000000E-01 1,500000000E+00" \
  "$(csv_check csv "$c/coma.csv" "$c/quelmarin.dat" ';' 2>&1)"
check "csv and image beside the data" "coma.csv quelmarin.dat quelmarin.svg tabla.csv" "$(listing "$c")"
for bad in "--csv" "--csv=" "--csv -" "--csv quelmarin.svg"; do
  # shellcheck disable=SC2086
  plot "$c" $bad
  check "csv usage [$bad]" 2 "$(cat "$c.rc")"
done
plot "$c" --csv quelmarin.dat
check "csv over the data file refused" 1 "$(cat "$c.rc")"
check_file "csv over the data file: data kept" "$d/quelmarin.dat" "$c/quelmarin.dat"

# ---- Runs side by side ------------------------------------------------------------
# Five runs in one picture and one summary: a block a run, each beginning with
# the run its file tells, then the comparison. The files' names say nothing of
# their values. Options may come after the files.
v=$(fresh several)
mkdir "$v/runs"
planets="venus tierra marte jupiter saturno"
set -- "0.75 0.72" "0.3 1" "0.25 1.52" "0.34 5.2" "0.34 9.54"
for p in $planets; do
  r=$(data_run "several_$p" "$1")
  cp "$r/quelmarin.dat" "$v/runs/$p.dat"
  shift
done
plot "$v" runs/venus.dat runs/tierra.dat --csv t.csv runs/marte.dat runs/jupiter.dat runs/saturno.dat
check "five runs status" 0 "$(cat "$v.rc")"
check "five runs stderr" "" "$(cat "$v.err")"
# Beside the first file, when no -o names it.
check "five runs image beside the first" "comparacion.svg jupiter.dat marte.dat saturno.dat tierra.dat venus.dat" "$(listing "$v/runs")"
xmllint --noout "$v/runs/comparacion.svg" && pass || fail "five runs: not well-formed"
rsvg-convert -o "$v.png" "$v/runs/comparacion.svg" 2>"$v.rsvg" && pass || fail "five runs: rsvg-convert: $(cat "$v.rsvg")"
check "five runs said" "runs/venus.dat: imagen en runs/comparacion.svg
runs/tierra.dat: imagen en runs/comparacion.svg
runs/marte.dat: imagen en runs/comparacion.svg
runs/jupiter.dat: imagen en runs/comparacion.svg
runs/saturno.dat: imagen en runs/comparacion.svg
runs/venus.dat: tabla en t-venus.csv
runs/tierra.dat: tabla en t-tierra.csv
runs/marte.dat: tabla en t-marte.csv
runs/jupiter.dat: tabla en t-jupiter.csv
runs/saturno.dat: tabla en t-saturno.csv
comparación: tabla en t-comparacion.csv" "$(head -11 "$v.out")"
check "five runs blocks" "albedo 0.75, distancia 0.72 UA|archivo: runs/venus.dat
albedo 0.3, distancia 1 UA|archivo: runs/tierra.dat
albedo 0.25, distancia 1.52 UA|archivo: runs/marte.dat
albedo 0.34, distancia 5.2 UA|archivo: runs/jupiter.dat
albedo 0.34, distancia 9.54 UA|archivo: runs/saturno.dat" "$(grep -B1 '^archivo: ' "$v.out" | grep -v '^--$' | paste -d'|' - -)"
# Each block is the one-file summary of its run, its file named after the first line.
i=0
for p in $planets; do
  i=$((i + 1))
  plot "$WORK/several_$p"
  tail -n +2 "$WORK/several_$p.out" | sed '1a\
archivo: runs/'$p'.dat' >"$v.block$i"
  awk -v n=$i 'BEGIN { RS = ""; ORS = "\n" } NR == n' "$v.out" | sed '1,11{/: imagen en \|: tabla en /d}' >"$v.got$i"
  check_file "five runs block $p" "$v.block$i" "$v.got$i"
done
check "five runs comparison" "comparación de 5 corridas (Wien: el máximo continuo, b/T):
  archivo           albedo  distancia (UA)  T rápido (K)  T lento (K)  Wien rápido  Wien lento  cruce rápido  cruce lento
  runs/venus.dat    0.75    0.72            232.3         276.3        12.47 µm     10.49 µm    6.437 µm      5.279 µm
  runs/tierra.dat   0.3     1               255.0         303.2        11.36 µm     9.556 µm    4.892 µm      4.025 µm
  runs/marte.dat    0.25    1.52            210.4         250.2        13.77 µm     11.58 µm    5.512 µm      4.546 µm
  runs/jupiter.dat  0.34    5.2             110.2         131.0        26.30 µm     22.11 µm    9.376 µm      7.763 µm
  runs/saturno.dat  0.34    9.54            81.4          96.7         35.62 µm     29.95 µm    11.89 µm      9.860 µm" \
  "$(sed -n '/^comparación de/,$p' "$v.out")"
# The picture: a legend entry per run, each run's curves in its colour with
# the rotators told by their lines, and no marks past three runs.
xmllint --xpath '//*[local-name()="text"]/text()' "$v/runs/comparacion.svg" >"$v.text" 2>/dev/null
check "five runs legend" "albedo 0.75, distancia 0.72 UA
albedo 0.3, distancia 1 UA
albedo 0.25, distancia 1.52 UA
albedo 0.34, distancia 5.2 UA
albedo 0.34, distancia 9.54 UA" "$(grep '^albedo' "$v.text")"
check "five runs curves" 15 "$(grep -c '<g id="curva-[1-5]-[0-2]"' "$v/runs/comparacion.svg")"
check "five runs colours" 5 "$(grep -o '<g id="curva-[1-5]-0"[^>]*stroke="#[0-9a-f]*"' "$v/runs/comparacion.svg" | grep -o 'stroke="#[0-9a-f]*"' | sort -u | wc -l)"
check "five runs line styles" 3 "$(grep -o '<g id="curva-1-[0-2]"[^>]*' "$v/runs/comparacion.svg" | sed 's/.*stroke-width="[0-9.]*"//' | sort -u | wc -l)"
check "five runs no marks" 0 "$(sed -n '/<g id="marcas"/,/<\/g>/p' "$v/runs/comparacion.svg" | grep -c '<circle\|<rect\|<text')"
check "five runs title" "Flujo espectral reflejado y emitido: 5 corridas" "$(head -1 "$v.text")"
# The README's overlay is the one the program makes of these five runs.
check_file "README overlay" "$ROOT/docs/comparacion.svg" "$v/runs/comparacion.svg"
sed -n '/^    comparación de 5 corridas/,/^$/p' "$ROOT/README.md" | sed '$d;s/^    //' >"$WORK/readme.comparison"
sed -n '/^comparación de/,$p' "$v.out" >"$v.comparison"
check_file "README comparison" "$WORK/readme.comparison" "$v.comparison"
# One CSV a run, read back as one file's would be, and the comparison with
# the values the data files and Wien's law give.
for p in $planets; do
  csv_check "five runs csv $p" "$v/t-$p.csv" "$v/runs/$p.dat" , >/dev/null 2>"$v.csverr" && pass ||
    fail "five runs csv $p: $(cat "$v.csverr")"
done
comparison_check() {  # comparison_check CSV SEPARATOR DATA...
  python3 - "$@" <<'PY'
import csv, math, sys
path, sep, data = sys.argv[1], sys.argv[2], sys.argv[3:]
lines = list(csv.reader(open(path, encoding="utf-8", newline=""), delimiter=sep))
num = (lambda f: float(f.replace(",", "."))) if sep == ";" else float
assert len(lines) == 1 + len(data), len(lines)
assert len(lines[0]) == 9 and lines[0][0] == "archivo", lines[0]
inputs = [(0.75, 0.72), (0.3, 1), (0.25, 1.52), (0.34, 5.2), (0.34, 9.54)]
b = 0.014387686603333909 / 4.965114231744276  # Wien's b from the model's c2
for row, name, (a, d) in zip(lines[1:], data, inputs):
    assert len(row) == 9 and row[0] == name, row
    v = [num(f) for f in row[1:]]
    assert math.isclose(v[0], a, rel_tol=1e-8) and math.isclose(v[1], d, rel_tol=1e-8), row
    temps = [float(t) for t in open(name, encoding="latin-1").read().splitlines()[1].split()]
    assert v[2:4] == temps, (row, temps)
    assert all(math.isclose(v[4 + k], b / temps[k], rel_tol=1e-9) for k in range(2)), row
    assert 1e-6 < v[7] < v[6] < 1e-4, row
print("ok")
PY
}
check "five runs comparison csv" ok "$(cd "$v" && comparison_check t-comparacion.csv , runs/venus.dat runs/tierra.dat runs/marte.dat runs/jupiter.dat runs/saturno.dat 2>&1)"
plot "$v" runs/venus.dat runs/tierra.dat runs/marte.dat runs/jupiter.dat runs/saturno.dat -o cinco.svg --csv coma.csv --decimal-comma
check "five runs decimal comma status" 0 "$(cat "$v.rc")"
check "five runs decimal comma csv" ok "$(cd "$v" && comparison_check coma-comparacion.csv ';' runs/venus.dat runs/tierra.dat runs/marte.dat runs/jupiter.dat runs/saturno.dat 2>&1)"
check_file "five runs -o" "$v/runs/comparacion.svg" "$v/cinco.svg"

# Up to three runs, the peaks and crossings are marked, their wavelengths in
# the legend rather than beside the marks.
plot "$v" runs/venus.dat runs/tierra.dat runs/marte.dat -o tres.svg
check "three runs status" 0 "$(cat "$v.rc")"
check "three runs marks" 12 "$(sed -n '/<g id="marcas"/,/<\/g>/p' "$v/tres.svg" | grep -c '<circle\|<rect')"
xmllint --xpath '//*[local-name()="text"]/text()' "$v/tres.svg" >"$v.text3" 2>/dev/null
check "three runs legend notes" "rápido: pico 12.59 µm, cruce 6.437 µm
lento: pico 10.47 µm, cruce 5.279 µm" "$(grep -A2 '^albedo 0.75, distancia 0.72 UA$' "$v.text3" | tail -2)"
# One file is the one-run picture, whatever way it is named.
plot "$v" runs/tierra.dat -o uno.svg
plot "$WORK/several_tierra" -o uno.svg
check_file "one run of several" "$WORK/several_tierra/uno.svg" "$v/uno.svg"

# Refused before anything is written: a bad file among good ones (each bad one
# named), a cut one, two runs whose CSV files would share a name, an image
# that is one of the data files.
cp "$v/runs/venus.dat" "$v/runs/otro.dat"
printf 'nothing\r\n' >"$v/bad.dat"
head -n 600 "$v/runs/tierra.dat" >"$v/cut.dat"
listing "$v" >"$v.before"
plot "$v" runs/venus.dat bad.dat missing.dat
check "bad among several status" 1 "$(cat "$v.rc")"
check "bad among several message" "quelmarin-plot: bad.dat:1: expected the heading \"Temperatura de equilibrio para rotador rapido, lento:\", found \"nothing\"
quelmarin-plot: missing.dat: No such file or directory" "$(cat "$v.err")"
plot "$v" runs/venus.dat cut.dat
check "cut among several status" 1 "$(cat "$v.rc")"
check "cut among several message" "quelmarin-plot: cut.dat:600: the table stops at row 597, at 0.009332543008 m, not at the grid's last wavelength, 100 m; --partial draws it anyway" "$(cat "$v.err")"
check "nothing written when refused" "$(cat "$v.before")" "$(listing "$v")"
mkdir -p "$v/a" "$v/b"
cp "$v/runs/venus.dat" "$v/a/venus.dat"; cp "$v/runs/tierra.dat" "$v/b/venus.dat"
plot "$v" a/venus.dat b/venus.dat --csv t.csv
check "one CSV name status" 2 "$(cat "$v.rc")"
check "one CSV name message" "quelmarin-plot: two CSV files would have one name, 't-venus.csv'; give the data files names of their own" "$(head -1 "$v.err")"
cp "$v/runs/venus.dat" "$v/comparacion.dat"
plot "$v" comparacion.dat runs/tierra.dat --csv t.csv
check "CSV named as the comparison" 2 "$(cat "$v.rc")"
plot "$v" runs/venus.dat runs/tierra.dat -o runs/tierra.dat
check "image over a data file status" 1 "$(cat "$v.rc")"
check "image over a data file message" "quelmarin-plot: runs/tierra.dat: is the data file being read; choose another image name with -o" "$(cat "$v.err")"
check_file "image over a data file: data kept" "$WORK/several_tierra/quelmarin.dat" "$v/runs/tierra.dat"
# A CSV of a run that names a data file (here through a symbolic link, on
# systems that have them): the data file is kept.
if [ "$ON_WINDOWS" != 1 ]; then
  ln -s runs/venus.dat "$v/x-tierra.csv"
  listing "$v" >"$v.before"
  plot "$v" runs/venus.dat runs/tierra.dat --csv x.csv -o nueva.svg
  check "csv over a data file status" 1 "$(cat "$v.rc")"
  check "csv over a data file message" "quelmarin-plot: x-tierra.csv: is the data file being read; choose another CSV name with --csv" "$(cat "$v.err")"
  check "csv over a data file: nothing written" "$(cat "$v.before")" "$(listing "$v")"
  check_file "csv over a data file: data kept" "$WORK/several_venus/quelmarin.dat" "$v/runs/venus.dat"
  rm "$v/x-tierra.csv"
else
  not_run "csv over a data file" "a symbolic link takes a privilege on Windows"
fi
# --partial draws a cut run among whole ones, said in its block and in the legend.
plot "$v" runs/venus.dat cut.dat --partial -o parcial.svg
check "partial among several status" 0 "$(cat "$v.rc")"
check "partial among several warning" "albedo 0.3, distancia 1 UA
archivo: cut.dat
aviso: tabla incompleta, dibujada con --partial: la tabla termina en la fila 597, λ = 9.333 mm, y no en el final de la malla (λ = 100.0 m)" \
  "$(grep -A2 '^albedo 0.3, distancia 1 UA$' "$v.out")"
xmllint --xpath '//*[local-name()="text"]/text()' "$v/parcial.svg" 2>/dev/null | grep -qxF "tabla incompleta (--partial), última fila entera: 597, λ = 9.333 mm" &&
  pass || fail "partial among several: no notice in the legend"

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
  { cat "$d/quelmarin.dat"; printf "$end"; } | cut_file empty_line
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

# ---- Images that cannot be written ----------------------------------------------
# Under wine /dev/full is Z:\dev\full, a device as Windows sees one.
f=$(fresh full)
cp "$d/quelmarin.dat" "$f/"
plot "$f" -o /dev/full
check "full disk status" 1 "$(cat "$f.rc")"
check "full disk message" "quelmarin-plot: /dev/full: No space left on device" "$(cat "$f.err")"
check "full disk no summary" "" "$(cat "$f.out")"
(cd "$f" && "$PLOT" >/dev/full 2>"$f.err2"; echo $? >"$f.rc2")
check "full stdout status" 1 "$(cat "$f.rc2")"
check "full stdout message" "quelmarin-plot: (standard output): No space left on device" "$(cat "$f.err2")"
if [ "$ON_WINDOWS" = 1 ]; then
  not_run readonly_dir "a folder's mode means nothing to wine run as root"
else
  p=$(fresh readonly_dir)
  mkdir "$p/out" && cp "$d/quelmarin.dat" "$p/" && chmod 555 "$p/out"
  (cd "$p" && as_user "$PLOT" -o out/x.svg >"$p.out" 2>"$p.err"; echo $? >"$p.rc")
  check "read-only folder status" 1 "$(cat "$p.rc")"
  check "read-only folder message" "quelmarin-plot: out/x.svg: Permission denied" "$(cat "$p.err")"
  check "read-only folder untouched" "" "$(ls -A "$p/out")"
fi
i=$(fresh itself)
cp "$d/quelmarin.dat" "$i/"
plot "$i" -o quelmarin.dat
check "itself status" 1 "$(cat "$i.rc")"
check "itself message" "quelmarin-plot: quelmarin.dat: is the data file being read; choose another image name with -o" \
  "$(cat "$i.err")"
check_file "itself data kept" "$d/quelmarin.dat" "$i/quelmarin.dat"
# A folder, or a device, in the image's place.
v=$(fresh image_folder)
cp "$d/quelmarin.dat" "$v/" && mkdir "$v/quelmarin.svg"
plot "$v"
check "image folder status" 1 "$(cat "$v.rc")"
check "image folder message" "quelmarin-plot: quelmarin.svg: Is a directory" "$(cat "$v.err")"
check "image folder untouched" "quelmarin.dat quelmarin.svg" "$(listing "$v")"
check "image folder empty" "" "$(ls -A "$v/quelmarin.svg")"
null=/dev/null
[ "$ON_WINDOWS" = 1 ] && null=NUL
plot "$v" -o $null
check "image $null status" 0 "$(cat "$v.rc")"
check "image $null summary" "quelmarin.dat: imagen en $null" "$(head -1 "$v.out")"
check "image $null nothing made" "quelmarin.dat quelmarin.svg" "$(listing "$v")"
# An existing image is replaced whole, keeping its mode.
r=$(fresh replace)
cp "$d/quelmarin.dat" "$r/" && printf 'old\n' >"$r/quelmarin.svg" && chmod 640 "$r/quelmarin.svg"
plot "$r"
check "replace status" 0 "$(cat "$r.rc")"
check_file "replace picture" "$d/quelmarin.svg" "$r/quelmarin.svg"
if [ "$ON_WINDOWS" = 1 ]; then
  not_run "replace mode" "Windows has no mode to keep; wine gives a new file its own"
else
  check "replace mode" "640" "$(stat -c %a "$r/quelmarin.svg")"
fi
check "replace no stray files" "quelmarin.dat quelmarin.svg" "$(listing "$r")"

# A failed write leaves the old image whole, also through a symbolic link,
# and no temporary file behind. Under wine, the Unix links stand for
# Windows ones (followed when opened), and a write beyond the size limit
# fails with wine's own reason.
x=$(fresh too_big)
cp "$d/quelmarin.dat" "$x/" && printf 'old\n' >"$x/real.svg" && ln -s real.svg "$x/link.svg"
printf 'old\n' >"$x/plain.svg"
reason="File too large"
[ "$ON_WINDOWS" = 1 ] && reason="Invalid argument"
for out in plain.svg link.svg; do
  # Started here, wine's server would keep the limit: have it running.
  [ "$ON_WINDOWS" = 1 ] && "$PLOT" -h >/dev/null
  (cd "$x" && trap '' XFSZ && ulimit -f 20 && "$PLOT" -o $out >"$x.out" 2>"$x.err"; echo $? >"$x.rc")
  check "too big $out status" 1 "$(cat "$x.rc")"
  check "too big $out message" "quelmarin-plot: $out: $reason" "$(cat "$x.err")"
done
check "too big plain kept" "old" "$(cat "$x/plain.svg")"
check "too big linked file kept" "old" "$(cat "$x/real.svg")"
check "too big no stray files" "link.svg plain.svg quelmarin.dat real.svg" "$(listing "$x")"
if [ "$ON_WINDOWS" = 1 ]; then
  not_run "too big dangling" "wine does not show a dangling Unix link as a link"
else
  ln -s made_big.svg "$x/dangling_big.svg"
  (cd "$x" && trap '' XFSZ && ulimit -f 20 && "$PLOT" -o dangling_big.svg >"$x.out" 2>"$x.err"; echo $? >"$x.rc")
  check "too big dangling status" 1 "$(cat "$x.rc")"
  check "too big dangling nothing left" "dangling_big.svg link.svg plain.svg quelmarin.dat real.svg" \
    "$(listing "$x")"
  rm "$x/dangling_big.svg"
fi
plot "$x" -o link.svg
check "through a link status" 0 "$(cat "$x.rc")"
[ -L "$x/link.svg" ] && pass || fail "the link was replaced by a file"
check_file "through a link picture" "$d/quelmarin.svg" "$x/real.svg"
if [ "$ON_WINDOWS" = 1 ]; then
  not_run "dangling link" "wine does not show a dangling Unix link as a link"
else
  ln -s made.svg "$x/dangling.svg"
  plot "$x" -o dangling.svg
  check "dangling link status" 0 "$(cat "$x.rc")"
  [ -L "$x/dangling.svg" ] && pass || fail "the dangling link was replaced"
  check_file "dangling link picture" "$d/quelmarin.svg" "$x/made.svg"
fi
# A name as long as a folder allows.
long=$(printf 'a%.0s' $(seq 251)).svg
plot "$x" -o "$long"
check "long name status" 0 "$(cat "$x.rc")"
check_file "long name picture" "$d/quelmarin.svg" "$x/$long"
rm -f "$x/$long"
# Standard output under another name: the image is appended as it stands
# and the summary goes to standard error.
for alias in /dev/stdout log.txt; do
  if [ "$ON_WINDOWS" = 1 ]; then
    # One that a Windows shell redirected (wine cmd /c ... >>log.txt) it can.
    not_run "$alias" "wine knows no volume for a standard handle made of a Linux descriptor"
    continue
  fi
  printf 'earlier\n' >"$x/log.txt"
  (cd "$x" && "$PLOT" -o $alias >>log.txt 2>"$x.err"; echo $? >"$x.rc")
  check "$alias status" 0 "$(cat "$x.rc")"
  check "$alias earlier kept" "earlier" "$(head -1 "$x/log.txt")"
  tail -n +2 "$x/log.txt" >"$x.appended"
  check_file "$alias picture" "$d/quelmarin.svg" "$x.appended"
  check "$alias summary on stderr" "quelmarin.dat: imagen en $alias" "$(head -1 "$x.err")"
done
# A read-only image is kept. Under wine a file of mode 444 has the read-only
# attribute, whoever runs it.
k=$(fresh read_only_image)
cp "$d/quelmarin.dat" "$k/" && printf 'old\n' >"$k/quelmarin.svg" && chmod 444 "$k/quelmarin.svg"
user=as_user
[ "$ON_WINDOWS" = 1 ] && user=
(cd "$k" && $user "$PLOT" >"$k.out" 2>"$k.err"; echo $? >"$k.rc")
check "read-only image status" 1 "$(cat "$k.rc")"
check "read-only image message" "quelmarin-plot: quelmarin.svg: Permission denied" "$(cat "$k.err")"
check "read-only image kept" "old" "$(cat "$k/quelmarin.svg")"
# Records ended by CR CR LF (a file converted twice) read as the others.
c=$(fresh crcrlf)
sed 's/\r$/\r\r/' "$d/quelmarin.dat" >"$c/quelmarin.dat"
plot "$c"
check "CR CR LF status" 0 "$(cat "$c.rc")"
check_file "CR CR LF picture" "$d/quelmarin.svg" "$c/quelmarin.svg"

# ---- Images written at once --------------------------------------------------------
# Companions writing into one folder at once leave exactly their images,
# each whole: no temporary file, and none taken for another run's. Round 1
# makes the images, round 2 replaces them; then all write one name.
a=$(fresh at_once)
bodies="a b c d e f g h"
for b in $bodies; do cp "$d/quelmarin.dat" "$a/$b.dat"; done
# together ARGS...: one companion per body in $a at once, % in ARGS its
# name, started as ${launch[@]}; 0 if all did.
launch=("$PLOT")
together() {
  local pids="" st=0 b p
  for b in $bodies; do
    (cd "$a" && exec "${launch[@]}" "${@//%/$b}" >"$a.$b.out" 2>"$a.$b.err") &
    pids="$pids $!"
  done
  for p in $pids; do wait "$p" || st=1; done
  return $st
}
for round in 1 2; do
  together %.dat && pass || fail "at once round $round: $(cat "$a".*.err)"
  check "at once round $round names" \
    "a.dat a.svg b.dat b.svg c.dat c.svg d.dat d.svg e.dat e.svg f.dat f.svg g.dat g.svg h.dat h.svg" \
    "$(listing "$a")"
  for b in $bodies; do check_file "at once round $round $b.svg" "$d/quelmarin.svg" "$a/$b.svg"; done
done
rm -f "$a"/*.svg
together %.dat -o shared.svg && pass || fail "at once onto one name: $(cat "$a".*.err)"
check "at once onto one name names" "a.dat b.dat c.dat d.dat e.dat f.dat g.dat h.dat shared.svg" "$(listing "$a")"
check_file "at once onto one name picture" "$d/quelmarin.svg" "$a/shared.svg"

# ---- No temporary file to be seen -------------------------------------------------
# On Linux the image is written into a file with no name in its folder
# (O_TMPFILE) and given its name only once whole and flushed: linked at
# the image's name, or, to replace an old image, at a name of the run's own
# that a rename moves at once. strace shows it: no file is made by name,
# every byte is written before the first link. Where the folder's file
# system has no unnamed files, or they cannot be linked, a named temporary
# file instead, removed by the run on a failure.
if [ "$ON_WINDOWS" = 1 ]; then
  not_run unnamed_image "Windows has no file without a name: the image goes through a named temporary file"
else
  # LeakSanitizer cannot run under a tracer: off for this part of a
  # sanitizer build's run.
  saved_asan=${ASAN_OPTIONS-}
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  t=$(fresh unnamed)
  cp "$d/quelmarin.dat" "$t/"
  traced() {  # traced NAME STRACE_ARGS... -- ARGS...: the companion in $t under strace; $t.NAME.trace
    local name=$1 opts=()
    shift
    while [ "$1" != -- ]; do opts+=("$1"); shift; done
    shift
    (cd "$t" && strace -f -qq -o "$t.$name.trace" "${opts[@]}" "$PLOT" "$@" >"$t.out" 2>"$t.err"
     echo $? >"$t.rc")
  }
  calls=openat,open,creat,write,fsync,linkat,link,rename,renameat,renameat2,unlink,unlinkat
  line_of() { grep -n -m1 -- "$2" "$1" | cut -d: -f1; }
  last_line_of() { grep -n -- "$2" "$1" | tail -1 | cut -d: -f1; }
  # unnamed NAME KIND: the trace shows the image written unnamed, then named
  # at the image (new) or at one name of its own moved over it (replace).
  unnamed() {
    local tr=$t.$1.trace fd
    fd=$(grep -m1 'O_TMPFILE' "$tr" | sed -n 's/.*) = \([0-9]*\)$/\1/p')
    [ -n "$fd" ] && pass || fail "$1: no unnamed file made: $(grep openat "$tr" | tail -3)"
    check "$1 nothing made by name" "" "$(grep -E 'O_CREAT|creat\(' "$tr")"
    local wrote linked
    wrote=$(last_line_of "$tr" "^[0-9]* *write($fd,")
    linked=$(line_of "$tr" 'linkat(')
    [ -n "$wrote" ] && [ -n "$linked" ] && [ "$wrote" -lt "$linked" ] && pass ||
      fail "$1: the image was named before it was written: $(grep -E "write\($fd,|linkat" "$tr" | cut -c1-120)"
    check "$1 flushed before named" 1 "$(sed -n "1,${linked:-0}p" "$tr" | grep -c "fsync($fd)")"
    if [ "$2" = new ]; then
      check "$1 linked at the image" "$t/image.svg" "$(sed -n 's/.*linkat(.*, "\([^"]*\)", [A-Z_]*) = 0$/\1/p' "$tr")"
      check "$1 no rename" "" "$(grep rename "$tr")"
    else
      local temp
      temp=$(sed -n 's/.*linkat(.*, "\([^"]*\)", [A-Z_]*) = 0$/\1/p' "$tr")
      case $temp in "$t/.quelmarin-plot-"*) pass ;; *) fail "$1: linked at [$temp]" ;; esac
      check "$1 moved over the image" "rename(\"$temp\", \"$t/image.svg\") = 0" \
        "$(grep -o 'rename(.*' "$tr")"
    fi
  }
  traced new -e trace=$calls -- -o "$t/image.svg"
  check "unnamed new status" 0 "$(cat "$t.rc")"
  unnamed new new
  check_file "unnamed new picture" "$d/quelmarin.svg" "$t/image.svg"
  traced replace -e trace=$calls -- -o "$t/image.svg"
  check "unnamed replace status" 0 "$(cat "$t.rc")"
  unnamed replace replace
  check_file "unnamed replace picture" "$d/quelmarin.svg" "$t/image.svg"
  check "unnamed no stray files" "image.svg quelmarin.dat" "$(listing "$t")"
  # Without the privilege AT_EMPTY_PATH may take, through /proc.
  rm "$t/image.svg"
  traced proc -e trace=$calls -e inject=linkat:error=ENOENT:when=1 -- -o "$t/image.svg"
  check "unnamed through /proc status" 0 "$(cat "$t.rc")"
  check "unnamed through /proc linked" 1 "$(grep -c 'linkat(AT_FDCWD, "/proc/self/fd/[0-9]*", AT_FDCWD, "'"$t"'/image.svg", AT_SYMLINK_FOLLOW) = 0' "$t.proc.trace")"
  check_file "unnamed through /proc picture" "$d/quelmarin.svg" "$t/image.svg"
  # An unprivileged user, in a folder anyone may write to.
  chmod 777 "$t"
  for round in new replace; do
    (cd "$t" && as_user "$PLOT" -o user.svg >"$t.out" 2>"$t.err"; echo $? >"$t.rc")
    check "unnamed as a user $round status" 0 "$(cat "$t.rc")"
    check_file "unnamed as a user $round picture" "$d/quelmarin.svg" "$t/user.svg"
  done
  check "unnamed as a user no stray files" "image.svg quelmarin.dat user.svg" "$(listing "$t")"
  chmod 755 "$t"
  rm "$t/user.svg"
  # No unnamed file to be had (a file system without them, or a kernel
  # before them), or none that can be linked: a named temporary file,
  # renamed over the image.
  # strace's -P takes the folder as the program names it, with its slash,
  # and then traces the calls on that name alone.
  for why in EOPNOTSUPP EISDIR EINVAL; do
    rm -f "$t/image.svg"
    traced named -P "$t/" -e trace=openat -e inject=openat:error=$why -- -o "$t/image.svg"
    check "named temporary ($why) status" 0 "$(cat "$t.rc")"
    check "named temporary ($why) unnamed refused" 1 "$(grep -c "O_TMPFILE.*$why.*(INJECTED)" "$t.named.trace")"
    check_file "named temporary ($why) picture" "$d/quelmarin.svg" "$t/image.svg"
    check "named temporary ($why) no stray files" "image.svg quelmarin.dat" "$(listing "$t")"
  done
  for round in new replace; do
    traced named -e trace=linkat,openat,rename -e inject=linkat:error=ENOENT -- -o "$t/image.svg"
    check "unlinkable $round status" 0 "$(cat "$t.rc")"
    check "unlinkable $round both links refused" 2 "$(grep -c 'linkat(.*(INJECTED)' "$t.named.trace")"
    temp=$(sed -n 's/.*openat(AT_FDCWD, "\([^"]*\)", O_RDWR|O_CREAT|O_EXCL, 0600) = [0-9]*$/\1/p' "$t.named.trace")
    case $temp in "$t/.quelmarin-plot-"??????) pass ;; *) fail "unlinkable $round: made [$temp]" ;; esac
    check "unlinkable $round moved over the image" "rename(\"$temp\", \"$t/image.svg\") = 0" \
      "$(grep -o 'rename(.*' "$t.named.trace")"
    check_file "unlinkable $round picture" "$d/quelmarin.svg" "$t/image.svg"
    check "unlinkable $round no stray files" "image.svg quelmarin.dat" "$(listing "$t")"
  done
  # A write that fails leaves no file, unnamed or named.
  printf 'old\n' >"$t/image.svg"
  for how in unnamed named; do
    inject=(-e trace=$calls)
    [ $how = named ] && inject=(-P "$t/" -e trace=openat -e inject=openat:error=EOPNOTSUPP)
    (cd "$t" && trap '' XFSZ && ulimit -f 20 && strace -f -qq -o "$t.$how.big.trace" "${inject[@]}" \
       "$PLOT" -o "$t/image.svg" >"$t.out" 2>"$t.err"; echo $? >"$t.rc")
    check "too big $how status" 1 "$(cat "$t.rc")"
    check "too big $how message" "quelmarin-plot: $t/image.svg: File too large" "$(grep -v '^strace: ' "$t.err")"
    check "too big $how old image kept" "old" "$(cat "$t/image.svg")"
    check "too big $how no stray files" "image.svg quelmarin.dat" "$(listing "$t")"
  done
  check "too big unnamed never named" "" "$(grep -E 'linkat|rename|O_CREAT' "$t.unnamed.big.trace")"
  # At once, each through its own named temporary file: none removes another's.
  rm -f "$a"/*.svg
  launch=(strace -f -qq -o /dev/null -P "$a/" -e trace=openat -e inject=openat:error=EOPNOTSUPP "$PLOT")
  for round in 1 2; do
    together "$a/%.dat" && pass || fail "at once named round $round: $(cat "$a".*.err)"
    check "at once named round $round names" \
      "a.dat a.svg b.dat b.svg c.dat c.svg d.dat d.svg e.dat e.svg f.dat f.svg g.dat g.svg h.dat h.svg" \
      "$(listing "$a")"
    for b in $bodies; do check_file "at once named round $round $b.svg" "$d/quelmarin.svg" "$a/$b.svg"; done
  done
  export ASAN_OPTIONS="$saved_asan"
fi

# ---- A data file a run is writing ------------------------------------------------
# Another process stands for a run of quelmarin: it holds the data file
# locked as the run does, from its OPEN to its CLOSE (a lock wine takes for a
# Windows one: a Linux lock bars wine's LockFileEx). For a write lock, it
# first writes the file's first half, cut inside a record, and the rest only
# when it is let go: a companion that did not wait would find a bad file.
cat >"$WORK/hold_lock.py" <<'PY'
# hold_lock.py FILE ex|sh READY [WHOLE]: a lock on FILE until SIGUSR1 (or a
# minute); READY is made once it is held.
import fcntl, signal, sys
path, mode, ready = sys.argv[1:4]
signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGUSR1})
f = open(path, "r+b" if mode == "ex" else "rb")
fcntl.lockf(f, fcntl.LOCK_EX if mode == "ex" else fcntl.LOCK_SH)
rest = b""
if len(sys.argv) > 4:
    whole = open(sys.argv[4], "rb").read()
    f.truncate(0)
    f.write(whole[: len(whole) // 2])
    f.flush()
    rest = whole[len(whole) // 2 :]
open(ready, "w").close()
signal.sigtimedwait({signal.SIGUSR1}, 60)
if rest:
    f.write(rest)
    f.flush()
PY
# await SECONDS COMMAND...: true as soon as COMMAND is, asked ten times a second.
await() {
  local n=$(($1 * 10)); shift
  until "$@"; do
    n=$((n - 1)); [ $n -gt 0 ] || return 1
    sleep 0.1
  done
}
# hold_lock FILE ex|sh [WHOLE]: the lock held in the background (HOLDER)
# until release_lock.
hold_lock() {
  rm -f "$WORK/held"
  python3 "$WORK/hold_lock.py" "$1" "$2" "$WORK/held" ${3+"$3"} &
  HOLDER=$!
  await 30 test -e "$WORK/held" || fail "the lock on $1 was not taken"
}
release_lock() { kill -USR1 "$HOLDER"; wait "$HOLDER"; }
running() { kill -0 "$1" 2>/dev/null; }

waiting_line="quelmarin-plot: quelmarin.dat: a run of quelmarin is writing it; waiting for it to finish"
lk=$(fresh locked)
cp "$d/quelmarin.dat" "$lk/"
hold_lock "$lk/quelmarin.dat" ex "$d/quelmarin.dat"
(cd "$lk" && exec "$PLOT" >"$lk.out" 2>"$lk.err") &
plotter=$!
await 60 test -s "$lk.err" || fail "locked: no word of the wait"
sleep 1
check "locked: says it waits, once" "$waiting_line" "$(cat "$lk.err")"
running $plotter && pass || fail "locked: it did not wait for the lock"
check "locked: nothing written while held" "quelmarin.dat" "$(listing "$lk")"
check "locked: no summary while held" "" "$(cat "$lk.out")"
release_lock
wait $plotter
check "locked status" 0 $?
check "locked: nothing more said" "$waiting_line" "$(cat "$lk.err")"
check_file "locked: the finished file's picture" "$d/quelmarin.svg" "$lk/quelmarin.svg"
check_file "locked: the finished file's summary" "$d.out" "$lk.out"
# Another reader's lock is shared: no wait, no word of one.
sh=$(fresh shared_lock)
cp "$d/quelmarin.dat" "$sh/"
hold_lock "$sh/quelmarin.dat" sh
plot "$sh"
running "$HOLDER" && pass || fail "shared lock: let go before the companion ended"
release_lock
check "shared lock status" 0 "$(cat "$sh.rc")"
check "shared lock stderr" "" "$(cat "$sh.err")"
check_file "shared lock picture" "$d/quelmarin.svg" "$sh/quelmarin.svg"
check_file "shared lock summary" "$d.out" "$sh.out"

# ---- Windows names and the console ---------------------------------------------
# winpath PATH: the Windows name of a Linux path under wine, which maps
# drive Z: to /.
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
if [ "$ON_WINDOWS" = 1 ]; then
  # A drive letter and backslashes; the default image beside the data
  # file, replacing the one there.
  w=$(fresh win_names)
  mkdir "$w/run" && cp "$d/quelmarin.dat" "$w/run/" && printf 'old\n' >"$w/run/quelmarin.svg"
  wdata=$(winpath "$w/run/quelmarin.dat")
  plot "$w" "$wdata"
  check "drive path status" 0 "$(cat "$w.rc")"
  check "drive path first line" "$wdata: imagen en $(winpath "$w/run/quelmarin.svg")" "$(head -1 "$w.out")"
  check_file "drive path picture beside" "$d/quelmarin.svg" "$w/run/quelmarin.svg"
  check "drive path no stray files" "quelmarin.dat quelmarin.svg" "$(listing "$w/run")"
  check "drive path nothing here" "run" "$(listing "$w")"
  # Relative, and relative to the drive's current folder.
  rm "$w/run/quelmarin.svg"
  plot "$w" 'run\quelmarin.dat'
  check "backslash path status" 0 "$(cat "$w.rc")"
  check "backslash path first line" 'run\quelmarin.dat: imagen en run\quelmarin.svg' "$(head -1 "$w.out")"
  check_file "backslash path picture beside" "$d/quelmarin.svg" "$w/run/quelmarin.svg"
  plot "$w/run" 'Z:quelmarin.dat' -o 'Z:drive.svg'
  check "drive-relative status" 0 "$(cat "$w/run.rc")"
  check_file "drive-relative picture" "$d/quelmarin.svg" "$w/run/drive.svg"
  # Named after the data file by the same rules.
  cp "$d/quelmarin.dat" "$w/run/marte.dat"
  for name in "$(winpath "$w/run/marte.dat")" 'run\marte.dat' 'run/marte.dat'; do
    rm -f "$w/run/marte.svg"
    plot "$w" "$name"
    check "named $name status" 0 "$(cat "$w.rc")"
    check "named $name first line" "$name: imagen en ${name%.dat}.svg" "$(head -1 "$w.out")"
    check_file "named $name picture" "$d/quelmarin.svg" "$w/run/marte.svg"
  done
  rm -f "$w/run/marte.svg"
  plot "$w/run" 'Z:marte.dat'
  check "named drive-relative first line" 'Z:marte.dat: imagen en Z:marte.svg' "$(head -1 "$w/run.out")"
  check_file "named drive-relative picture" "$d/quelmarin.svg" "$w/run/marte.svg"
  rm "$w/run/marte.dat" "$w/run/marte.svg"
  # An image named after an existing one with backslashes replaces it.
  mkdir "$w/out" && printf 'old\n' >"$w/out/old.svg"
  plot "$w" -o 'out\old.svg' 'run\quelmarin.dat'
  check "backslash image status" 0 "$(cat "$w.rc")"
  check_file "backslash image replaced" "$d/quelmarin.svg" "$w/out/old.svg"
  check "backslash image no stray files" "old.svg" "$(listing "$w/out")"
  # The data file under other names: another case, the other separator, its full name.
  for name in QUELMARIN.DAT '.\quelmarin.dat' "$wdata"; do
    plot "$w/run" -o "$name"
    check "itself as $name status" 1 "$(cat "$w/run.rc")"
    check "itself as $name message" \
      "quelmarin-plot: $name: is the data file being read; choose another image name with -o" \
      "$(cat "$w/run.err")"
  done
  check_file "itself data kept" "$d/quelmarin.dat" "$w/run/quelmarin.dat"
  # A name in the ANSI code page (año is a\xf1o in 1252) opens, and the
  # summary shows it in UTF-8 as on Linux.
  mkdir "$w/año" && cp "$d/quelmarin.dat" "$w/año/"
  (cd "$w" && LC_ALL=C.UTF-8 "$PLOT" 'año\quelmarin.dat' >"$w.out" 2>"$w.err"; echo $? >"$w.rc")
  check "ANSI name status" 0 "$(cat "$w.rc")"
  check "ANSI name first line" 'año\quelmarin.dat: imagen en año\quelmarin.svg' "$(head -1 "$w.out")"
  check_file "ANSI name picture" "$d/quelmarin.svg" "$w/año/quelmarin.svg"
  # A name Windows cannot give a file: the move fails, and the temporary
  # file written first is gone.
  plot "$w/out" -o 'a?.svg' "$wdata"
  check "bad name status" 1 "$(cat "$w/out.rc")"
  check "bad name message" "quelmarin-plot: a?.svg: Invalid argument" "$(cat "$w/out.err")"
  check "bad name no stray files" "old.svg" "$(listing "$w/out")"
  # On a console the summary shows as characters (as raw UTF-8 in the
  # console's code page it would be mojibake); script(1) gives wine a
  # terminal, which wine's console then writes in the locale's UTF-8. A
  # console of wine's may hold the program alone, as a double-clicked one:
  # a terminal's Enter (CR) is typed until the program has gone.
  if command -v script >/dev/null; then
    (cd "$w/run" && { while printf '\r' 2>/dev/null; do sleep 0.5; done; } |
       LC_ALL=C.UTF-8 script -qec "$(printf '%q' "$PLOT") -o console.svg" /dev/null \
       >"$w.console" 2>&1; echo $? >"$w.rc")
    check "console status" 0 "$(cat "$w.rc")"
    for line in "temperaturas: rotador rápido 208.2 K, rotador lento 247.6 K" \
                "reflejada: fila λ = 501.2 nm, flujo = 2.396e+08 W m⁻² m⁻¹"; do
      grep -qF "$line" "$w.console" && pass || fail "console: [$line] not shown: $(head -c 300 "$w.console")"
    done
    check_file "console picture" "$d/quelmarin.svg" "$w/run/console.svg"
  else
    not_run console "script(1) is missing: no terminal to give wine"
  fi
fi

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
