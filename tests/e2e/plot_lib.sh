# shellcheck shell=bash
# Helpers for quelmarin-plot's end-to-end cases, after lib.sh: the
# companion beside the program, the tools its cases read pictures with,
# and the worked example's data file to draw.
PLOT=$(dirname "$PROG")/quelmarin-plot
# shellcheck disable=SC2034  # for the scripts that source this
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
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
listing() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' ' | sed 's/ $//'; }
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

# A run's CSV read back with Python's CSV reader: header lines that start with a letter,
# then every row of the data file with its values to ten digits, in both
# forms (a decimal point and ',', a decimal comma and ';').
csv_check() {  # csv_check NAME CSV DATA SEPARATOR
  python3 - "$2" "$3" "$4" <<'PY'
import csv, math, sys
path, data, sep = sys.argv[1], sys.argv[2], sys.argv[3]
raw = open(path, "rb").read()
raw.decode("utf-8")
# The byte-order mark a spreadsheet in a Spanish locale needs, there alone.
assert raw.startswith(b"\xef\xbb\xbf") == (sep == ";"), raw[:8]
lines = list(csv.reader(open(path, encoding="utf-8-sig", newline=""), delimiter=sep))
head = [l for l in lines if not l[0][:1].isdigit()]
rows = [l for l in lines if l[0][:1].isdigit()]
assert len(head) == 6 and all(l[0][:1].isalpha() for l in head), head
assert lines[:6] == head, "the header lines come first"
assert [l[0] for l in head[:2]] == ["albedo (leído del archivo)", "distancia en UA (leída del archivo)"], head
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
    # A value at the floor is an empty cell.
    g = [num(x) if x != "" else 1e-99 for x in got]
    assert all(x != "" or v == 1e-99 for x, v in zip(got[2:], w[1:])), (got, want)
    assert g[0] == w[0] and g[2:] == w[1:], (got, want)
    assert math.isclose(g[1], w[0] * 1e6, rel_tol=1e-9), (got, want)
print(head[0][1] or "-", head[1][1] or "-")
PY
}
