#!/usr/bin/env bash
# CSV import at collection size: N rows, each changing the genre of one of N
# real-sized MP3s (four minutes at 128 kbps, about 3.9 MB, with a 60 KB cover
# and a few fields as a music store leaves them), imported by two builds of
# selvane-cli side by side in one run: milliseconds per file. The CSV is the
# one `csv export` of the first build writes, with every genre changed.
#
#   bench/exchange/csv_import_before_after.sh BUILD_BEFORE BUILD_AFTER [N=10000] [SECONDS=240]
#
# N files of SECONDS each need N × SECONDS × 16 KB of disk (10,000 four-minute
# files: 39 GB), once per build, one after the other. Needs ffmpeg and
# python3-mutagen (scripts/install-deps --bench).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
BEFORE=$(realpath "${1:?build directory before}/src/cli/selvane-cli")
AFTER=$(realpath "${2:?build directory after}/src/cli/selvane-cli")
N=${3:-10000}
SECONDS_LONG=${4:-240}
WORK=$(mktemp -d /var/tmp/selvane-bench-csv.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

ffmpeg -v error -f lavfi -i "sine=f=330:d=$SECONDS_LONG" -ac 2 -b:a 128k "$WORK/one.mp3"
store_tag "$WORK/one.mp3"

make_set() { # DIR
  mkdir -p "$1"
  for i in $(seq 1 "$N"); do cp "$WORK/one.mp3" "$1/Track $i – Ночь.mp3"; done
}

# The CSV: the first build's export of a set, every genre changed.
make_set "$WORK/set"
"$BEFORE" csv export "$WORK/export.csv" "$WORK/set" > /dev/null
/usr/bin/python3 - "$WORK/export.csv" "$WORK/import.csv" <<'PY'
import sys
rows = open(sys.argv[1], encoding="utf-8-sig", newline="").read().split("\r\n")
header = rows[0].split(";")
genre = header.index("genre")
out = [rows[0]]
for row in rows[1:]:
    if row:
        cells = row.split(";")
        cells[genre] = "Deep House"
        out.append(";".join(cells))
open(sys.argv[2], "w", encoding="utf-8-sig", newline="").write("\r\n".join(out) + "\r\n")
PY

run() { # NAME CLI
  [ -d "$WORK/set" ] || make_set "$WORK/set"
  sync
  local start end
  start=$(date +%s.%N)
  "$2" csv import "$WORK/import.csv" "$WORK/set" --yes > "$WORK/$1.log" 2>&1
  end=$(date +%s.%N)
  local ok
  ok=$(grep -c '✓' "$WORK/$1.log" || true)
  awk "BEGIN { printf \"%-7s %8.1f s  %6.2f ms per file  (%d rows written)\n\", \"$1\", $end - $start, ($end - $start) * 1000 / $N, $ok }"
  rm -rf "$WORK/set"
}

echo "== csv import of $N rows over $N MP3s of $SECONDS_LONG s"
run before "$BEFORE"
run after "$AFTER"
