#!/usr/bin/env bash
# quelmarin-plot over several runs end to end: one pair of axes, a colour a
# run, the summary's blocks and comparison, the CSVs of each run and of the
# comparison, outputs that name a data file refused.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/plot_lib.sh"

# The worked example's data file, and its picture and summary.
d=$(data_run example "0.3,1.5")
plot "$d"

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
archivo: runs/'"$p"'.dat' >"$v.block$i"
  awk -v n=$i 'BEGIN { RS = ""; ORS = "\n" } NR == n' "$v.out" | sed '1,11{/: imagen en \|: tabla en /d}' >"$v.got$i"
  check_file "five runs block $p" "$v.block$i" "$v.got$i"
done
check "five runs comparison" "comparación de 5 corridas (Wien: el máximo continuo, b/T):
  archivo           albedo  distancia (UA)  T rápido (K)  T lento (K)  Wien rápido  Wien lento  cruce rápido  cruce lento
  runs/venus.dat    0.75    0.72            232.3         276.3        12.47 µm     10.49 µm    6.437 µm      5.279 µm
  runs/tierra.dat   0.3     1               255.0         303.2        11.36 µm     9.556 µm    4.892 µm      4.025 µm
  runs/marte.dat    0.25    1.52            210.4         250.2        13.77 µm     11.58 µm    5.512 µm      4.546 µm
  runs/jupiter.dat  0.34    5.2             110.2         131.0        26.30 µm     22.11 µm    9.376 µm      7.763 µm
  runs/saturno.dat  0.34    9.54            81.35         96.74        35.62 µm     29.95 µm    11.89 µm      9.860 µm" \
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
# The guide's overlay is the one the program makes of these five runs.
check_file "guide overlay" "$ROOT/docs/comparacion.svg" "$v/runs/comparacion.svg"
sed -n '/^    comparación de 5 corridas/,/^$/p' "$ROOT/docs/guia.md" | sed '$d;s/^    //' >"$WORK/readme.comparison"
sed -n '/^comparación de/,$p' "$v.out" >"$v.comparison"
check_file "guide comparison" "$WORK/readme.comparison" "$v.comparison"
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
# The byte-order mark with the decimal comma alone.
assert open(path, "rb").read(3) == b"\xef\xbb\xbf" if sep == ";" else open(path, "rb").read(1) == b"a"
lines = list(csv.reader(open(path, encoding="utf-8-sig", newline=""), delimiter=sep))
num = (lambda f: float(f.replace(",", "."))) if sep == ";" else float
assert len(lines) == 1 + len(data), len(lines)
assert len(lines[0]) == 9 and lines[0][0] == "archivo", lines[0]
inputs = [(0.75, 0.72), (0.3, 1), (0.25, 1.52), (0.34, 5.2), (0.34, 9.54)]
b = 0.014387686603333909 / 4.965114231744276  # Wien's b from the model's c2
for row, name, (a, d) in zip(lines[1:], data, inputs):
    assert len(row) == 9 and row[0] == name, row
    v = [num(f) for f in row[1:]]
    # The albedo and distance read back, to the nine digits they hold.
    assert v[0] == float("%.9g" % a) and v[1] == float("%.9g" % d), row
    assert all(len(f.split("E")[0].replace(",", "").replace(".", "")) <= 9 for f in row[1:3]), row
    temps = [float(t) for t in open(name, encoding="latin-1").read().splitlines()[1].split()]
    assert v[2:4] == temps, (row, temps)
    assert all(math.isclose(v[4 + k], b / temps[k], rel_tol=1e-9) for k in range(2)), row
    assert 1e-6 < v[7] < v[6] < 1e-4, row
    # Crossings from the table, to the eight digits they hold.
    assert all(len(f.split("E")[0].replace(",", "").replace(".", "")) == 8 for f in row[7:9]), row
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
check "three runs legend notes" "rápido: pico 12.47 µm, cruce 6.437 µm
lento: pico 10.49 µm, cruce 5.279 µm" "$(grep -A2 '^albedo 0.75, distancia 0.72 UA$' "$v.text3" | tail -2)"
# One peak in the picture and the table: every peak the picture gives is
# its run's Wien value in the comparison table beside it.
peaks=$(grep -E '^(rápido|lento): pico' "$v.text3" | grep -o 'pico [0-9.]* µm' | sed 's/^pico //')
check "three runs: six peaks in the legend" 6 "$(wc -l <<<"$peaks")"
while read -r peak; do
  grep -q "^  runs/[a-z]*\.dat .*  $peak  " "$v.out" && pass ||
    fail "three runs: the legend's peak $peak is no Wien value of the comparison: $(tail -4 "$v.out")"
done <<<"$peaks"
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
  check "csv over a data file message" "quelmarin-plot: x-tierra.csv: is the data file being read (runs/venus.dat); choose another CSV name with --csv" "$(cat "$v.err")"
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
# The notice, on as many lines of the legend as it takes to fit.
xmllint --xpath '//*[local-name()="text"]/text()' "$v/parcial.svg" 2>/dev/null | tr '\n' ' ' |
  grep -qF "tabla incompleta (--partial), última fila entera: 597, λ = 9.333 mm" &&
  pass || fail "partial among several: no notice in the legend"


# ---- The run before, faint behind (--anterior) ------------------------------------
# The summary is the run's alone; the picture its own with the run before
# drawn under it and named in the legend. A bad file before is refused as
# any data file is, and the image may not be it.
plot "$v" runs/tierra.dat -o sola.svg
sed 's/sola\.svg$/detras.svg/' "$v.out" >"$v.alone"
plot "$v" --anterior runs/venus.dat runs/tierra.dat -o detras.svg
check "previous status" 0 "$(cat "$v.rc")"
check "previous: the summary is the run's alone" "$(cat "$v.alone")" "$(cat "$v.out")"
xmllint --noout "$v/detras.svg" && pass || fail "previous: not well-formed"
check "previous: its three curves" 3 "$(xmllint --xpath 'count(//*[local-name()="g"][starts-with(@id,"anterior-")])' "$v/detras.svg")"
xmllint --xpath '//*[local-name()="text"]/text()' "$v/detras.svg" 2>/dev/null | grep -qxF "anterior: albedo 0.75, distancia 0.72 UA" &&
  pass || fail "previous: not named in the legend"
plot "$v" --anterior cut.dat runs/tierra.dat -o detras2.svg
check "previous cut short status" 1 "$(cat "$v.rc")"
check "previous cut short: nothing written" "" "$(ls "$v/detras2.svg" 2>/dev/null)"
plot "$v" --anterior runs/venus.dat runs/tierra.dat -o runs/venus.dat
check "image over the previous status" 1 "$(cat "$v.rc")"
check_file "image over the previous: data kept" "$WORK/several_venus/quelmarin.dat" "$v/runs/venus.dat"
plot "$v" --anterior runs/venus.dat --temperaturas runs/tierra.dat
check "previous with --temperaturas status" 2 "$(cat "$v.rc")"

finish
