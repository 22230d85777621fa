#!/usr/bin/env bash
# quelmarin-plot's other outputs end to end: PNG and PDF rendered from the
# very SVG, or refused by a build without them; the CSV of a run for a
# spreadsheet, read back with a CSV reader against the data file.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/plot_lib.sh"

# The worked example's data file, and its picture and summary.
d=$(data_run example "0.3,1.5")
plot "$d"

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
c=$(fresh csv)
cp "$d/quelmarin.dat" "$c/"
plot "$c" --csv tabla.csv
check "csv status" 0 "$(cat "$c.rc")"
check "csv said" "quelmarin.dat: tabla en tabla.csv" "$(sed -n 2p "$c.out")"
check "csv read back" "3E-01 1.5E+00" "$(csv_check csv "$c/tabla.csv" "$c/quelmarin.dat" , 2>&1)"
plot "$c" --csv=coma.csv --decimal-comma
check "csv decimal comma status" 0 "$(cat "$c.rc")"
check "csv decimal comma read back" "3E-01 1,5E+00" \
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


finish
