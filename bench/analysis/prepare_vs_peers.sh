#!/usr/bin/env bash
# Preparing tracks for playing out at collection size, side by side: tempo,
# key and ReplayGain written into N four-minute MP3s (320 kbps stereo with a
# 60 KB cover and a few fields, as a music store leaves them) by
#   - `selvane-cli prepare` (one decode and one save per file),
#   - `selvane-cli bpm-key --write` then `selvane-cli replaygain` (two of each),
#   - loudgain (ReplayGain) plus `aubio tempo` (tempo only, printed, not
#     written; no key), the peers a DJ would script for the same job.
# Each tool gets its own fresh copy of the files, page cache warm; each run is
# repeated and the median printed, with tracks per second.
#
#   bench/analysis/prepare_vs_peers.sh BUILD_DIR [N=100] [RUNS=3] [BUILD_BEFORE]
#
# With BUILD_BEFORE (a build of an older revision), its `bpm-key --write` then
# `replaygain` run as well, as "before". TOOLS="prepare separate" runs only
# the tools named.
#
# Needs ffmpeg, python3-mutagen, loudgain and aubio-tools
# (scripts/install-deps --bench).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
BUILD=${1:?build directory}
N=${2:-100}
RUNS=${3:-3}
CLI=$(realpath "$BUILD/src/cli/selvane-cli")
BEFORE=${4:+$(realpath "$4/src/cli/selvane-cli")}
WORK=$(mktemp -d /tmp/selvane-bench-prepare.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# Four minutes of something with a beat and a chord: a kick on every beat at
# 126 BPM under an A minor triad, slightly different left and right.
beat=0.47619
ffmpeg -v error -f lavfi -i "aevalsrc=exprs='0.2*sin(2*PI*220*t)+0.15*sin(2*PI*261.63*t)+0.15*sin(2*PI*329.63*t)+0.5*sin(2*PI*55*t)*exp(-30*mod(t,$beat))|0.2*sin(2*PI*220*t)+0.12*sin(2*PI*261.63*t)+0.18*sin(2*PI*329.63*t)+0.5*sin(2*PI*55*t)*exp(-30*mod(t,$beat))':s=44100:d=240" \
  -c:a libmp3lame -b:a 320k "$WORK/one.mp3"
store_tag "$WORK/one.mp3"

make_set() { # DIR
  mkdir -p "$1"
  for i in $(seq 1 "$N"); do cp "$WORK/one.mp3" "$1/Track $i.mp3"; done
}

separate() { "$CLI" bpm-key --write "$1" && "$CLI" replaygain "$1"; }
before() { "$BEFORE" bpm-key --write "$1" && "$BEFORE" replaygain "$1"; }
# aubio side by side on both cores, as the others use them.
peers() { loudgain -s e -q "$1"/*.mp3 && printf '%s\0' "$1"/*.mp3 | xargs -0 -n 1 -P 2 aubio tempo; }

echo "== $N four-minute MP3s, $RUNS runs (median wall time, s; tracks per second)"
for tool in ${TOOLS:-prepare separate ${BEFORE:+before} peers}; do
  times=()
  for r in $(seq 1 "$RUNS"); do
    dir="$WORK/$tool-$r"
    make_set "$dir"
    sync
    case $tool in
      prepare) times+=("$(time_of "$CLI" prepare "$dir")") ;;
      separate) times+=("$(time_of separate "$dir")") ;;
      before) times+=("$(time_of before "$dir")") ;;
      peers) times+=("$(time_of peers "$dir")") ;;
    esac
    rm -rf "$dir"
  done
  t=$(printf '%s\n' "${times[@]}" | median)
  printf '%-9s %6s s  %5s tracks/s  (runs: %s)\n' "$tool" "$t" "$(awk "BEGIN { printf \"%.2f\", $N / $t }")" "${times[*]}"
done
