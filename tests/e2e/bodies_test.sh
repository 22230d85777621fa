#!/usr/bin/env bash
# The Solar System's bodies end to end: quelmarin-sweep --cuerpos runs each
# body of the catalogue at its pair, its tables add the temperatures
# observed and how far the runs lie from them, its picture marks every
# observation; quelmarin-plot gives a body's file its ladder of
# temperatures; a teacher's catalogue, and a bad one, an unknown name.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/sweep_lib.sh"
PLOT=$BIN/quelmarin-plot
cp "$(dirname "$PROG")/quelmarin-plot" "$PLOT"
CATALOGUE=$ROOT/data/cuerpos.csv

# The catalogue's bodies as the test reads them, apart from the programs:
# key, albedo, semi-major axis, perihelion, aphelion, observations.
bodies() {
  python3 - "$CATALOGUE" <<'PY'
import sys
for line in open(sys.argv[1], encoding="utf-8"):
    f = line.rstrip("\n").split(";")
    if f[0] != "cuerpo":
        continue
    first = lambda field: field.split("|")[0].split("[")[0].strip()
    observed = [o.split("[")[0].strip().split(" ", 1) for o in f[8].split("|")] if f[8] else []
    print(f[1], first(f[3]), first(f[4]), first(f[5]), first(f[6]), len(observed),
          observed[0][0] if observed else "-", sep="\t")
PY
}

# ---- Every body -------------------------------------------------------------------
s=$(fresh all)
sweep "$s" --cuerpos -o cuerpos
check "bodies status" 0 "$(cat "$s.rc")"
check "bodies stderr" "" "$(cat "$s.err")"
check "bodies said" "12 of 12 runs done in cuerpos/: cuerpos/runs.csv, cuerpos/runs.md, cuerpos/sweep.svg" "$(cat "$s.out")"
observations=0
while IFS=$'\t' read -r key albedo a peri aphe n _; do
  observations=$((observations + n))
  [ -d "$s/cuerpos/$key" ] && pass || fail "bodies: no folder $key"
  same_as_by_hand bodies "$s/cuerpos/$key" "$albedo" "$a"
done < <(bodies)
check "bodies: twelve" 12 "$(bodies | wc -l)"
# The tables: the observed temperature as the catalogue gives it, its kind,
# and how far the run's temperatures lie from it, before state and folder.
check "bodies table read back" ok "$(cd "$s" && python3 - "$CATALOGUE" <<'PY'
import csv, sys
rows = list(csv.reader(open("cuerpos/runs.csv", encoding="utf-8-sig", newline="")))
assert rows[0][9:] == ["T observada (K)", "tipo de T observada", "observada − T rápido (K)",
                       "observada − T lento (K)", "estado", "carpeta"], rows[0]
first = {}
for line in open(sys.argv[1], encoding="utf-8"):
    f = line.split(";")
    if f[0] == "cuerpo":
        first[f[1]] = f[8].split("|")[0].split("[")[0].strip().split(" ", 1)
assert len(rows) == 13, len(rows)
for r in rows[1:]:
    value, kind = first[r[0]]
    assert r[9] == value and r[10] == kind, r
    temps = [float(t) for t in open("cuerpos/" + r[0] + "/quelmarin.dat", encoding="latin-1").read().splitlines()[1].split()]
    observed = float(value.lstrip("~"))
    for k in range(2):
        assert abs(float(r[11 + k]) - (observed - temps[k])) < 0.051, (r, temps)
print("ok")
PY
)"
check "bodies: Venus far above its fast rotator" "| venus | 0.77 | 0.7233 | 227.0 | 269.9 | 12.77 µm | 10.73 µm | 6.623 µm | 5.432 µm | 737 | superficie media | 510.0 | 467.1 | hecha | cuerpos/venus |" \
  "$(grep '^| venus ' "$s/cuerpos/runs.md")"
# The picture: every observation a mark of its own, each labelled with
# its body and kind.
svg=$s/cuerpos/sweep.svg
xmllint --noout "$svg" && pass || fail "bodies picture: not well-formed"
rsvg-convert -o "$s.png" "$svg" 2>"$s.rsvg" && pass || fail "bodies picture: does not render: $(cat "$s.rsvg")"
marks_in() { xmllint --xpath 'count(//*[local-name()="g"][@id="observadas"]/*[local-name()="polygon"])' "$1"; }
check "bodies picture: a mark an observation" "$observations" "$(marks_in "$svg")"
xmllint --xpath '//*[local-name()="g"][@id="observadas"]//*[local-name()="text"]/text()' "$svg" >"$s.labels" 2>/dev/null
check "bodies picture: a label an observation" "$observations" "$(wc -l <"$s.labels")"
for label in "Venus media" "Tierra media" "Luna máx." "Luna mín." "Júpiter T efectiva" \
  "Mercurio media" "Mercurio media nocturna" "Luna media diurna"; do
  grep -qxF "$label" "$s.labels" && pass || fail "bodies picture: no label '$label'"
done

# ---- Some bodies, and their orbits --------------------------------------------------
o=$(fresh orbit)
sweep "$o" --cuerpos Tierra,MARTE,luna --orbita -o orbitas
check "orbit status" 0 "$(cat "$o.rc")"
check "orbit folders" ".quelmarin-sweep luna luna-afelio luna-perihelio marte marte-afelio marte-perihelio runs.csv runs.md sweep.svg tierra tierra-afelio tierra-perihelio" \
  "$(listing "$o/orbitas")"
while IFS=$'\t' read -r key albedo a peri aphe n _; do
  case $key in tierra | marte | luna) ;; *) continue ;; esac
  same_as_by_hand orbit "$o/orbitas/$key-perihelio" "$albedo" "$peri"
  same_as_by_hand orbit "$o/orbitas/$key-afelio" "$albedo" "$aphe"
done < <(bodies)
# A body's second albedo, in a folder of its own.
sweep "$o" --cuerpos tierra:2 -o segunda
check "second albedo status" 0 "$(cat "$o.rc")"
same_as_by_hand "second albedo" "$o/segunda/tierra-albedo2" 0.294 1.0000

# ---- Refused ---------------------------------------------------------------------------
r=$(fresh refused)
sweep "$r" --cuerpos tierra,vulcano -o x
check "unknown body status" 2 "$(cat "$r.rc")"
check "unknown body message" "quelmarin-sweep: --cuerpos no body 'vulcano' in the catalogue; it knows mercurio, venus, tierra, luna, marte, ceres, júpiter, saturno, titán, urano, neptuno, plutón" "$(head -1 "$r.err")"
sweep "$r" --orbita 0.3,1 -o x
check "orbit alone status" 2 "$(cat "$r.rc")"
{ grep -v '^cuerpo;luna' "$CATALOGUE"; echo 'cuerpo;luna;Luna;0,11 [nasa-luna];1 [nasa-luna];1 [nasa-luna];1 [nasa-luna];;95 mínima [nasa-luna];x'; } >"$r/malo.csv"
bad_line=$(grep -n '^cuerpo;luna' "$r/malo.csv" | cut -d: -f1)
sweep "$r" --catalogo malo.csv --cuerpos -o x
check "bad catalogue status" 2 "$(cat "$r.rc")"
check "bad catalogue message" "quelmarin-sweep: malo.csv:$bad_line: albedo '0,11 [nasa-luna]' is not VALUE [ID]" "$(head -1 "$r.err")"
check "refused: nothing made" "malo.csv" "$(listing "$r")"
# One name for two bodies (Venus, the key of one and the name of another)
# would find the wrong one: refused by both programs, naming both lines.
{ cat "$CATALOGUE"; echo 'cuerpo;lucero;Venus;0.7 [pds];0.72 [nasa-venus];0.71 [nasa-venus];0.73 [nasa-venus];;700 media [nasa-venus];x'; } >"$r/dos.csv"
venus_line=$(grep -n '^cuerpo;venus;' "$r/dos.csv" | cut -d: -f1) twin_line=$(wc -l <"$r/dos.csv")
twice="dos.csv:$twin_line: name 'Venus' twice, on lines $venus_line and $twin_line (a name finds one body)"
sweep "$r" --catalogo dos.csv --cuerpos venus -o x
check "one name for two bodies: sweep status" 2 "$(cat "$r.rc")"
check "one name for two bodies: sweep message" "quelmarin-sweep: $twice" "$(head -1 "$r.err")"
(cd "$r" && "$PLOT" --catalogo dos.csv --lista-cuerpos >/dev/null 2>"$r.err"; echo $? >"$r.rc")
check "one name for two bodies: companion status" 2 "$(cat "$r.rc")"
check "one name for two bodies: companion message" "quelmarin-plot: $twice" "$(head -1 "$r.err")"
check "one name for two bodies: nothing made" "dos.csv malo.csv" "$(listing "$r")"
# A teacher's own catalogue: its bodies alone.
printf 'fuente;yo;mis notas;2027-01-01\ncuerpo;roca;Roca;0.2 [yo];2 [yo];1.9 [yo];2.1 [yo];;150 media [yo];es una roca\n' >"$r/propio.csv"
sweep "$r" --catalogo propio.csv --cuerpos -o propio
check "own catalogue status" 0 "$(cat "$r.rc")"
same_as_by_hand "own catalogue" "$r/propio/roca" 0.2 2
# A catalogue's kind reaches the tables as text: kept from being run as a
# formula in runs.csv; in runs.md no tag, emphasis, code or link, nor in
# the key's '_'.
kind='=HYPERLINK("x") <img src=x onerror=alert(1)> *_`[a] & b'
printf 'fuente;yo;mis notas;2027-01-01\ncuerpo;roca_1;Roca;0.2 [yo];2 [yo];1.9 [yo];2.1 [yo];;150 %s [yo];es una roca\n' "$kind" >"$r/marcas.csv"
sweep "$r" --catalogo marcas.csv --cuerpos -o marcas
check "marked catalogue status" 0 "$(cat "$r.rc")"
check "marked kind in runs.csv" "'$kind" "$(cd "$r" && python3 -c '
import csv
print(list(csv.reader(open("marcas/runs.csv", encoding="utf-8", newline="")))[1][10])')"
check "marked kind in runs.md" '| roca\_1 | 150 | =HYPERLINK("x") &lt;img src=x onerror=alert(1)&gt; \*\_\`\[a] &amp; b | marcas/roca\_1 |' \
  "$(sed -n 3p "$r/marcas/runs.md" | awk -F' [|] ' '{print "| " substr($1, 3) " | " $10 " | " $11 " | " $15}')"

# ---- Names however their letters are composed ------------------------------------------
# As typed (one letter, U+00FA) or as macOS pastes it (u, then U+0301): one
# body, one folder, named composed.
acute=$'\xcc\x81'
n=$(fresh composed)
sweep "$n" --cuerpos "ju${acute}piter,PLUTO${acute}N,Tita${acute}n" -o nombres
check "decomposed names status" 0 "$(cat "$n.rc")"
check "decomposed names folders" ".quelmarin-sweep júpiter plutón runs.csv runs.md sweep.svg titán" "$(listing "$n/nombres")"
sweep "$n" --cuerpos "júpiter,ju${acute}piter" -o dos
check "composed and decomposed: one folder" "quelmarin-sweep: two runs would share the folder 'júpiter'; give them names of their own" "$(head -1 "$n.err")"
printf '0.3 1.5 ju%spiter\n0.3 1.6 JÚPITER\n' "$acute" >"$n/runs.txt"
sweep "$n" -f runs.txt -o tres
check "decomposed, any case: one folder" "quelmarin-sweep: the runs 'júpiter' and 'JÚPITER' would share one folder on a disk that ignores case (Windows, macOS); give them names of their own" "$(head -1 "$n.err")"
for name in "plutón" "pluto${acute}n" "PLUTO${acute}N"; do
  if [ "$ON_WINDOWS" = 1 ]; then
    # Its narrow main takes the arguments in the ANSI code page, where ó is
    # one byte and a combining accent none; the sweep takes them as UTF-16.
    not_run "companion --cuerpo $name" "the companion's Windows command line is not UTF-8 yet"
    continue
  fi
  (cd "$n/nombres/plutón" && "$PLOT" --cuerpo "$name" -o - >/dev/null 2>"$n.err"; echo $? >"$n.rc")
  check "companion --cuerpo $name status" 0 "$(cat "$n.rc")"
  grep -qF "Plutón: escalera de temperaturas" "$n.err" && pass || fail "companion --cuerpo $name: no ladder: $(head -3 "$n.err")"
done

# ---- A body's file in the companion: its ladder ----------------------------------------
m=$WORK/all/cuerpos/luna
(cd "$m" && "$PLOT" >"$WORK/luna.out" 2>"$WORK/luna.err"; echo $? >"$WORK/luna.rc")
check "ladder status" 0 "$(cat "$WORK/luna.rc")"
for line in "Luna: escalera de temperaturas (albedo 0.11 " \
            "  rotador rápido, toda la superficie reparte lo absorbido (del archivo): 270.8 K" \
            "  punto subsolar, el Sol en el cenit y lo absorbido, 1 − A, reemitido allí mismo: √2 × rápido: 382.9 K" \
            "  punto subsolar del modelo térmico estándar, η = 0.756 y ε = 0.9: rápido × (4/(ηε))^¼ = 1.557: 421.6 K" \
            "  385 K, máxima al mediodía en el ecuador [hayne2017, 2017]: 114.2 K más que el rotador rápido; la más cercana, punto subsolar (382.9 K)"; do
  grep -qF "$line" "$WORK/luna.out" && pass || fail "ladder: no line '$line'"
done
(cd "$m" && "$PLOT" --cuerpo luna --capas 2 --eta 1 --emisividad 1 -o - >/dev/null 2>"$WORK/luna2.err")
grep -qF "  superficie bajo 2 capas de invernadero, transparente a la luz solar y negra en el infrarrojo: rápido × (2 + 1)^¼: 356.4 K" "$WORK/luna2.err" &&
  pass || fail "ladder: no rung of 2 layers: $(grep capas "$WORK/luna2.err")"
(cd "$m" && "$PLOT" --cuerpo vulcano -o - >/dev/null 2>"$WORK/luna3.err"; echo $? >"$WORK/luna3.rc")
check "unknown body in the companion" 2 "$(cat "$WORK/luna3.rc")"
# The bodies' files drawn together: their temperatures, with every
# observation marked.
(cd "$WORK/all/cuerpos" && "$PLOT" --temperaturas ./*/quelmarin.dat -o cuerpos.svg >/dev/null 2>"$WORK/temps.err"; echo $? >"$WORK/temps.rc")
check "companion's temperatures status" 0 "$(cat "$WORK/temps.rc")"
check "companion's temperatures: a mark an observation" "$observations" \
  "$(marks_in "$WORK/all/cuerpos/cuerpos.svg")"

# ---- The bodies listed, as the page's menu takes them -------------------------------
# Key, name, the first albedo and the semi-major axis, as a sweep runs each.
"$PLOT" --lista-cuerpos >"$WORK/list.out" 2>"$WORK/list.err"
check "bodies listed status" 0 "$?"
check "bodies listed" "$(bodies | awk -F'\t' '{print $1 ";" $2 ";" $3}')" \
  "$(awk -F';' '{print $1 ";" $3 ";" $4}' "$WORK/list.out")"
check "bodies listed: names" "Mercurio Venus Tierra Luna Marte Ceres Júpiter Saturno Titán Urano Neptuno Plutón" \
  "$(cut -d';' -f2 "$WORK/list.out" | tr '\n' ' ' | sed 's/ $//')"
(cd "$r" && "$PLOT" --catalogo propio.csv --lista-cuerpos >"$WORK/list2.out")
check "own catalogue listed" "roca;Roca;0.2;2" "$(cat "$WORK/list2.out")"
"$PLOT" --lista-cuerpos quelmarin.dat >/dev/null 2>&1
check "bodies listed with a file" 2 "$?"

# ---- The guide's section: the bodies' table and picture ---------------------------------
x=$(fresh readme)
sweep "$x" --cuerpos -o cuerpos
check_file "guide bodies picture" "$ROOT/docs/cuerpos.svg" "$x/cuerpos/sweep.svg"
sed -n '/^    | nombre | albedo | distancia (UA) | T rápido (K) | T lento (K) | Wien rápido | Wien lento | cruce rápido | cruce lento | T observada/,/^$/p' "$ROOT/docs/guia.md" |
  sed '$d;s/^    //' >"$WORK/readme_bodies.md"
check_file "guide bodies table" "$WORK/readme_bodies.md" "$x/cuerpos/runs.md"

finish
