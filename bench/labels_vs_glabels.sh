#!/usr/bin/env bash
# Address labels end to end to PDF on real label sheets, ours against glabels-3-batch,
# on the same addresses (the label peer's gen_addresses.py).
#
# 1. Placement, for each sheet of SHEETS (default: the 2 x 8 sheet of 105 x 37 mm and the
#    2 x 7 sheet of 99.1 x 38.1 mm): N labels printed by the module's label run and the
#    print program on that sheet (OrvaTerm.ini [Etiquetes] Full), read back with
#    pdftotext -bbox. For every label, its text box (the box around its words) against
#    its cell as the sheet's description in the catalogue gives it (read here with
#    Python's XML reader, apart from the print program's own reading):
#      off     how far the box's top left corner lies from where the label's text is to
#              start: the cell's corner plus the inset (the sheet's markup margin, at
#              least 1.5 mm); the largest over all labels, at most 0.5 mm to pass;
#      inside  how far the box stays inside the cell's edges, the least over all labels
#              and all four edges, at least 1.5 mm to pass;
#    and every label in the cell its place in the batch gives (its reference there).
# 2. Time, back to back in each round on the 2 x 8 sheet (SHEET):
#      ours     the module's label run (bench_label_batch: LetterRun in label mode over
#               record files made with `zurdata import`) and then the zurprint program,
#               the labels on the named sheet
#      sliced   glabels-3-batch in slices of CHUNK records joined with pdfunite (the
#               peer's glabels_chunked.sh and labels.glabels: 2 x 8 labels of 105 x 37 mm
#               from 0.5 mm, the same cells as SHEET)
#      single   glabels-3-batch on the whole CSV in one process (RUNS_SINGLE rounds)
#    Every PDF is checked with the peer's check_pdf.py (pages, A4, every field of every
#    record in CSV order, refs in their 105 x 37 mm cells two across). The summary gives
#    the medians and the ratio sliced / ours, which must be at least 37 (the aim is 50).
#
#   bench/labels_vs_glabels.sh [WORKDIR]     WORKDIR defaults to a new mktemp -d folder
#
# Knobs (environment):
#   N=10000          labels
#   RUNS=5           timed rounds; each round runs ours, then sliced (then single)
#   RUNS_SINGLE=0    rounds that include the single-process peer (about 3.5 min and
#                    4.4 GiB each at 10,000 labels)
#   CHUNK=1024       slice size of the sliced peer (a multiple of 16)
#   WIDTH=45         label width in columns (the selection screen's default)
#   SHEET="Igepa EA-1050x370"                      the sheet of the timed runs
#   SHEETS="Igepa EA-1050x370|Avery L7163"         the sheets whose placement is measured
#   CATALOGUE=/usr/share/libglabels-3.0/templates  the sheets' descriptions (glabels-data)
#   LETTERS=0        1: also run bench_zurprint_render on the 1,000-page letter spool
#   BUILD=build/default   where the built programs are
#   PEER=...         the label peer's folder (default: ../shared/peers/glabels or
#                    ../../shared/peers/glabels from the source tree)
# glabels-3-batch is installed with apt-get when it is missing (for the peer only).
# Results: WORKDIR/results.tsv, WORKDIR/placement.txt, WORKDIR/summary.txt, WORKDIR/env.txt.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
N=${N:-10000}
RUNS=${RUNS:-5}
RUNS_SINGLE=${RUNS_SINGLE:-0}
CHUNK=${CHUNK:-1024}
WIDTH=${WIDTH:-45}
SHEET=${SHEET:-Igepa EA-1050x370}
SHEETS=${SHEETS:-Igepa EA-1050x370|Avery L7163}
CATALOGUE=${CATALOGUE:-/usr/share/libglabels-3.0/templates}
LETTERS=${LETTERS:-0}
BUILD=${BUILD:-$top/build/default}
case $BUILD in /*) ;; *) BUILD=$top/$BUILD ;; esac
if [ -z "${PEER:-}" ]; then
  for candidate in "$top/../shared/peers/glabels" "$top/../../shared/peers/glabels"; do
    if [ -f "$candidate/check_pdf.py" ]; then PEER=$(cd "$candidate" && pwd); break; fi
  done
fi
[ -n "${PEER:-}" ] && [ -f "$PEER/check_pdf.py" ] || { echo "label peer not found: set PEER" >&2; exit 1; }
[ -d "$CATALOGUE" ] || { echo "no label-sheet catalogue in $CATALOGUE: install glabels-data" >&2; exit 1; }
WORK=${1:-$(mktemp -d -t labels-vs-glabels.XXXXXX)}
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)

label_batch=$BUILD/bench/bench_label_batch
zurprint=$BUILD/tools/zurprint/zurprint
zurdata=$BUILD/tools/zurdata/zurdata
for program in "$label_batch" "$zurprint" "$zurdata"; do
  [ -x "$program" ] || {
    echo "missing $program: cmake --build --preset default --target bench_label_batch zurprint zurdata" >&2
    exit 1
  }
done
if ! command -v glabels-3-batch >/dev/null; then
  echo "installing glabels (glabels-3-batch) for the peer's runs"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends glabels
fi
for tool in glabels-3-batch pdfinfo pdftotext pdfunite python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

cd "$WORK"
echo "work folder: $WORK"
{
  echo "date:     $(date -u +%Y-%m-%dT%H:%M:%SZ)"
  echo "kernel:   $(uname -srm)"
  echo "cpu:      $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //') x $(nproc)"
  echo "memory:   $(awk '/MemTotal/{printf "%.1f GiB", $2/1048576}' /proc/meminfo)"
  echo "load:     $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min, at the start)"
  echo "glabels:  $(dpkg-query -W -f '${Version}' glabels 2>/dev/null || echo unknown)"
  echo "sheets:   glabels-data $(dpkg-query -W -f '${Version}' glabels-data 2>/dev/null || echo unknown), $CATALOGUE"
  echo "cairo:    $(dpkg-query -W -f '${Version}' libcairo2 2>/dev/null || echo unknown)"
  echo "poppler:  $(pdfinfo -v 2>&1 | head -n 1)"
  echo "ours:     $(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo unknown), $BUILD"
  echo "labels:   $N, width $WIDTH, timed on \"$SHEET\", rounds $RUNS, single-process rounds $RUNS_SINGLE, slices of $CHUNK"
} | tee env.txt

# An installation whose owners are the addresses: the owner's name stored as
# "surnames*first name" (the label shows "first name surnames", as the CSV has it) and
# the three address lines as the owner's own postal address, which the address block
# takes as they are. Refs H001001 .. H100100 are property 1 .. 100, owner 1 .. 100.
# make_installation CSV ROOT
make_installation() {
  local csv=$1 root=$2
  rm -rf "$root"
  python3 "$top/demo/layout.py" "$root/" >/dev/null
  python3 - "$csv" "$root" <<'PY'
import csv, sys
source, root = sys.argv[1], sys.argv[2]
with open(source, encoding="utf-8", newline="") as f:
    rows = list(csv.DictReader(f))
properties, owners = [], []
for r in rows:
    ref = r["ref"]
    if len(ref) != 7 or ref[0] != "H" or not ref[1:].isdigit():
        sys.exit("unexpected ref %r" % ref)
    prop, owner = int(ref[1:4]), int(ref[4:7])
    given, surnames = r["name"].split(" ", 1)
    if not properties or properties[-1][0] != prop:
        properties.append([prop, "Finca %d" % prop, "", ""])
    owners.append([prop, owner, surnames + "*" + given, "", r["line1"], r["line2"], r["line3"]])
for name, header, data in (("properties", "property,address1,address2,address3", properties),
                           ("owners", "property,owner,name,unit,mail1,mail2,mail3", owners)):
    with open("%s/%s.csv" % (root, name), "w", encoding="utf-8", newline="") as f:
        f.write(header + "\n")
        csv.writer(f, lineterminator="\n").writerows(data)
PY
  "$zurdata" --root "$root/" init >/dev/null
  "$zurdata" --root "$root/" import properties "$root/properties.csv" >/dev/null
  "$zurdata" --root "$root/" import owners "$root/owners.csv" >/dev/null
}

# Names the sheet in the installation's terminal settings (code page 850, CR LF).
# name_sheet ROOT SHEET
name_sheet() {
  python3 - "$1/TMP/OrvaTerm.ini" "$2" <<'PY'
import re, sys
path, sheet = sys.argv[1], sys.argv[2]
data = open(path, "rb").read().decode("cp850")
data, n = re.subn(r"(?m)^Full=[^\r\n]*", lambda m: "Full=" + sheet, data, count=1)
if n != 1:
    sys.exit(path + ": no Full= line")
open(path, "wb").write(data.encode("cp850"))
PY
}

# Labels per sheet of a catalogue sheet: 2 x ny.
per_sheet() {
  python3 "$WORK/sheet.py" "$CATALOGUE" "$1" --cells
}

# The catalogue's geometry of a sheet, read apart from the print program's own reader.
cat > "$WORK/sheet.py" <<'PY'
import glob, json, re, sys
import xml.etree.ElementTree as ET
UNITS = {"": 1.0, "pt": 1.0, "in": 72.0, "mm": 72 / 25.4, "cm": 720 / 25.4, "pc": 12.0}
def length(text):
    m = re.fullmatch(r"\s*([-+0-9.eE]+)\s*([a-z]*)\s*", text)
    return float(m.group(1)) * UNITS[m.group(2)]
def sheet(folder, name):
    templates = {}
    for path in sorted(glob.glob(folder + "/*.xml")):
        try:
            root = ET.parse(path).getroot()
        except ET.ParseError:
            continue
        for t in root.iter():
            if t.tag.endswith("Template") and t.get("brand") and t.get("part"):
                templates[(t.get("brand") + " " + t.get("part")).lower()] = t
    t = templates[" ".join(name.split()).lower()]
    while t.get("equiv"):
        t = templates[(t.get("brand") + " " + t.get("equiv")).lower()]
    label = next(c for c in t if c.tag.endswith("Label-rectangle"))
    layout = next(c for c in label if c.tag.endswith("Layout"))
    margin = next((c for c in label if c.tag.endswith("Markup-margin")), None)
    return {"w": length(label.get("width")), "h": length(label.get("height")),
            "nx": int(layout.get("nx")), "ny": int(layout.get("ny")),
            "x0": length(layout.get("x0")), "y0": length(layout.get("y0")),
            "dx": length(layout.get("dx")), "dy": length(layout.get("dy")),
            "markup": length(margin.get("size")) if margin is not None else 0.0}
if __name__ == "__main__":
    s = sheet(sys.argv[1], sys.argv[2])
    print(s["nx"] * s["ny"] if sys.argv[3:] == ["--cells"] else json.dumps(s))
PY

# Every label's text box against its cell (see the top of this file).
# check_placement PDF CSV SHEET
check_placement() {
  python3 - "$1" "$2" "$3" "$CATALOGUE" "$WORK" <<'PY'
import csv, re, subprocess, sys
pdf, source, name, folder, work = sys.argv[1:6]
sys.path.insert(0, work)
import sheet as catalogue
MM = 72 / 25.4
s = catalogue.sheet(folder, name)
inset = max(s["markup"], 1.5 * MM)
cells = [(s["x0"] + c * s["dx"], s["y0"] + r * s["dy"]) for r in range(s["ny"]) for c in range(s["nx"])]
refs = [row["ref"] for row in csv.DictReader(open(source, encoding="utf-8", newline=""))]
out = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, check=True).stdout.decode("utf-8")
word = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>')
boxes, misplaced, stray = {}, [], 0
for page, text in enumerate(out.split("<page ")[1:]):
    for x0, y0, x1, y1, w in word.findall(text):
        x0, y0, x1, y1 = map(float, (x0, y0, x1, y1))
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        cell = next((i for i, (x, y) in enumerate(cells)
                     if x <= cx <= x + s["w"] and y <= cy <= y + s["h"]), None)
        if cell is None:
            stray += 1
            continue
        b = boxes.setdefault((page, cell), [x0, y0, x1, y1, cell])
        b[0], b[1], b[2], b[3] = min(b[0], x0), min(b[1], y0), max(b[2], x1), max(b[3], y1)
        if re.fullmatch(r"H\d{6}", w):
            slot = page * len(cells) + cell
            if slot >= len(refs) or refs[slot] != w:
                misplaced.append("%s on page %d, cell %d" % (w, page + 1, cell + 1))
off, inside = 0.0, 1e9
for (page, cell), (x0, y0, x1, y1, _) in boxes.items():
    x, y = cells[cell]
    off = max(off, abs(x0 - (x + inset)), abs(y0 - (y + inset)))
    inside = min(inside, x0 - x, y0 - y, x + s["w"] - x1, y + s["h"] - y1)
ok = len(boxes) == len(refs) and not misplaced and stray == 0 and off <= 0.5 * MM and inside >= 1.5 * MM
print("%s %-20s %d x %d, %.1f x %.1f mm, inset %.2f mm: %d labels, off at most %.3f mm (<= 0.5), "
      "inside by at least %.3f mm (>= 1.5), %d misplaced, %d words outside every cell"
      % ("OK  " if ok else "FAIL", name, s["nx"], s["ny"], s["w"] / MM, s["h"] / MM, inset / MM,
         len(boxes), off / MM, inside / MM, len(misplaced), stray))
if misplaced:
    print("     first misplaced: " + "; ".join(misplaced[:3]))
sys.exit(0 if ok else 1)
PY
}

# The label run and then the print program, on the installation in root (argument 1);
# each step's wall time goes to the log.
ours=(bash -c '
  export ZURROOT="$1/" ZURTMP="$1/TMP/" ZURLABELS="$3,9,$4"
  t0=$EPOCHREALTIME
  "$2" "$3" "$4" || exit
  t1=$EPOCHREALTIME
  "$5" || exit
  t2=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" -v c="$t2" "BEGIN { printf \"label run %.3f s, zurprint %.3f s\\n\", b - a, c - b }"
' ours)

printf 'case\tlabels\trun\twall_s\tuser_s\tsys_s\tmaxrss_mib\tcheck\n' > results.tsv

# timed TAG RUN PDF CSV COMMAND...: COMMAND under /usr/bin/time, its PDF checked.
timed() {
  local tag=$1 run=$2 pdf=$3 csv=$4 ok=OK
  shift 4
  rm -f "$pdf"
  /usr/bin/time -v -o "$tag-$run.time" "$@" >"$tag-$run.log" 2>&1 || ok=FAIL
  python3 "$PEER/check_pdf.py" "$pdf" "$csv" >"$tag-$run.check" 2>&1 || ok=FAIL
  awk -F': ' -v tag="$tag" -v n="$N" -v run="$run" -v ok="$ok" '
      /User time/ {u = $2} /System time/ {s = $2} /Maximum resident/ {m = $2}
      /Elapsed/ {k = split($2, a, ":"); w = 0; for (i = 1; i <= k; i++) w = w * 60 + a[i]}
      END {printf "%s\t%d\t%d\t%.2f\t%.2f\t%.2f\t%.0f\t%s\n", tag, n, run, w, u, s, m / 1024, ok}
  ' "$tag-$run.time" | tee -a results.tsv
  cat "$tag-$run.check"
  [ "$ok" = OK ] || { echo "$tag run $run failed: see $WORK/$tag-$run.log" >&2; exit 1; }
}

# Ours on an installation and a sheet; the batch file is left as root/TMP/zurprint.pdf.
# print_ours ROOT SHEET
print_ours() {
  local root=$1 sheet=$2 cells
  cells=$(per_sheet "$sheet")
  name_sheet "$root" "$sheet"
  rm -f "$root"/TMP/zurprint-*.pdf
  "${ours[@]}" "$root" "$label_batch" "$WIDTH" "$cells" "$zurprint"
}

echo "== correctness on 100 labels (also warms the caches; not in the figures) =="
python3 "$PEER/gen_addresses.py" 100 addresses-100.csv
make_installation addresses-100.csv "$WORK/root-100"
print_ours "$WORK/root-100" "$SHEET" >warmup.log 2>&1 || { cat warmup.log; exit 1; }
python3 "$PEER/check_pdf.py" "$WORK/root-100/TMP/zurprint.pdf" addresses-100.csv
check_placement "$WORK/root-100/TMP/zurprint.pdf" addresses-100.csv "$SHEET"
glabels-3-batch -i addresses-100.csv -o peer-100.pdf "$PEER/labels.glabels" >>warmup.log 2>&1
python3 "$PEER/check_pdf.py" peer-100.pdf addresses-100.csv

echo "== placement of $N labels on each sheet =="
python3 "$PEER/gen_addresses.py" "$N" "addresses-$N.csv"
echo "addresses-$N.csv: sha256 $(sha256sum "addresses-$N.csv" | cut -d' ' -f1)"
make_installation "addresses-$N.csv" "$WORK/root"
: > placement.txt
placement_ok=1
IFS='|' read -r -a sheets <<< "$SHEETS"
for sheet in "${sheets[@]}"; do
  print_ours "$WORK/root" "$sheet" > "placement-$(echo "$sheet" | tr -c 'A-Za-z0-9\n' '_').log" 2>&1
  check_placement "$WORK/root/TMP/zurprint.pdf" "addresses-$N.csv" "$sheet" | tee -a placement.txt ||
    placement_ok=0
done

echo "== time of $N labels on \"$SHEET\" =="
name_sheet "$WORK/root" "$SHEET"
cells=$(per_sheet "$SHEET")
for run in $(seq 1 "$RUNS"); do
  rm -f "$WORK"/root/TMP/zurprint-*.pdf
  timed ours "$run" "$WORK/root/TMP/zurprint.pdf" "addresses-$N.csv" \
    "${ours[@]}" "$WORK/root" "$label_batch" "$WIDTH" "$cells" "$zurprint"
  sed 's/^/    /' "ours-$run.log"
  timed sliced "$run" "sliced-$N.pdf" "addresses-$N.csv" \
    sh "$PEER/glabels_chunked.sh" "$PEER/labels.glabels" "addresses-$N.csv" "$CHUNK" "sliced-$N.pdf"
  if [ "$run" -le "$RUNS_SINGLE" ]; then
    timed single "$run" "single-$N.pdf" "addresses-$N.csv" \
      glabels-3-batch -i "addresses-$N.csv" -o "single-$N.pdf" "$PEER/labels.glabels"
  fi
done

echo "== summary (medians over the rounds) =="
python3 - results.tsv placement.txt <<'PY' | tee summary.txt
import csv, statistics, sys
rows = list(csv.DictReader(open(sys.argv[1]), delimiter="\t"))
med = {}
print("%-8s %6s %4s %9s %9s %10s %9s   %s" % ("case", "labels", "runs", "wall_s", "cpu_s", "maxrss_MiB", "labels/s", "wall of each run"))
for case in ("ours", "sliced", "single"):
    rs = [r for r in rows if r["case"] == case]
    if not rs:
        continue
    n = int(rs[0]["labels"])
    wall = statistics.median(float(r["wall_s"]) for r in rs)
    cpu = statistics.median(float(r["user_s"]) + float(r["sys_s"]) for r in rs)
    rss = statistics.median(float(r["maxrss_mib"]) for r in rs)
    med[case] = (wall, cpu)
    print("%-8s %6d %4d %9.2f %9.2f %10.0f %9.0f   %s" % (case, n, len(rs), wall, cpu, rss, n / wall, ", ".join(r["wall_s"] for r in rs)))
# Ratios of each round's own pair (back to back), and of the medians.
ours = [float(r["wall_s"]) for r in rows if r["case"] == "ours"]
sliced = [float(r["wall_s"]) for r in rows if r["case"] == "sliced"]
if ours and sliced:
    pairs = [s / o for s, o in zip(sliced, ours) if o > 0]
    ratio = med["sliced"][0] / med["ours"][0]
    print("sliced / ours, wall: %.1fx (medians); per round: %s; cpu: %.1fx (medians)"
          % (ratio, ", ".join("%.1f" % p for p in pairs), med["sliced"][1] / max(med["ours"][1], 1e-9)))
    print("%s: at least 37x faster than the sliced peer (the aim: 50x)" % ("OK  " if ratio >= 37 else "FAIL"))
if "single" in med:
    print("single / ours, wall: %.1fx (medians)" % (med["single"][0] / med["ours"][0]))
print("placement:")
for line in open(sys.argv[2]):
    print("  " + line.rstrip())
PY

if [ "$LETTERS" = 1 ] && [ -x "$BUILD/bench/bench_zurprint_render" ]; then
  echo "== zurprint on a 1,000-page letter spool =="
  "$BUILD/bench/bench_zurprint_render" --benchmark_filter=LetterSpool1000 \
    --benchmark_repetitions="$RUNS" --benchmark_counters_tabular=true 2>&1 | tee -a summary.txt
fi
echo "files: $WORK/results.tsv $WORK/placement.txt $WORK/summary.txt $WORK/env.txt"
[ "$placement_ok" = 1 ] || { echo "placement failed: see $WORK/placement.txt" >&2; exit 1; }
