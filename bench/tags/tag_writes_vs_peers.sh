#!/usr/bin/env bash
# Tag writes at collection size, side by side with two peers: one genre
# change over N MP3 files of about 8 MB with a 60 KB cover (and over WAV
# files of about 50 MB), by `selvane-cli tags set`, by one python3-mutagen
# process saving ID3v2.3, and by kid3-cli. Each tool gets its own fresh copy
# of the files, page cache warm; each run is repeated and the median printed.
# Selvane syncs every file it writes; the peers do not.
#
#   bench/tags/tag_writes_vs_peers.sh BUILD_DIR [N_MP3=300] [N_WAV=50] [RUNS=3]
#
# Needs ffmpeg, python3-mutagen and kid3-cli (scripts/install-deps --bench).
set -euo pipefail
. "$(dirname "$0")/../common.sh"
BUILD=${1:?build directory}
N_MP3=${2:-300}
N_WAV=${3:-50}
RUNS=${4:-3}
CLI=$(realpath "$BUILD/src/cli/selvane-cli")
WORK=$(mktemp -d /tmp/selvane-bench-tags.XXXXXX)
trap 'rm -rf "$WORK"' EXIT

# The source files: audio by ffmpeg, the tags by mutagen (store_tag).
ffmpeg -v error -f lavfi -i "sine=f=330:d=480" -b:a 128k "$WORK/one.mp3"          # ~7.7 MB
ffmpeg -v error -f lavfi -i "sine=f=330:d=283" -ac 2 "$WORK/one.wav"              # ~50 MB
store_tag "$WORK/one.mp3" "$WORK/one.wav"

make_set() { # KIND N DIR
  mkdir -p "$3"
  for i in $(seq 1 "$2"); do cp "$WORK/one.$1" "$3/Track $i.$1"; done
}

mutagen_set() { # DIR GENRE
  /usr/bin/python3 - "$1" "$2" <<'PY'
import glob, sys
from mutagen.id3 import ID3, TCON
from mutagen.wave import WAVE
for p in sorted(glob.glob(sys.argv[1] + "/*")):
    if p.endswith(".wav"):
        f = WAVE(p)
        f.tags.add(TCON(encoding=1, text=sys.argv[2]))
        f.save(v2_version=3)
    else:
        t = ID3(p)
        t.add(TCON(encoding=1, text=sys.argv[2]))
        t.save(v2_version=3)
PY
}

run_kind() { # KIND N
  local kind=$1 n=$2
  echo "== $n ${kind^^} files, genre set $RUNS times (median wall time, s)"
  for tool in selvane mutagen kid3; do
    local times=()
    for r in $(seq 1 "$RUNS"); do
      local dir="$WORK/$tool-$kind-$r"
      make_set "$kind" "$n" "$dir"
      sync
      # First save: the files as the tagger left them.
      case $tool in
        selvane) times+=("$(time_of "$CLI" tags set "$dir" genre="Genre $r")") ;;
        mutagen) times+=("$(time_of mutagen_set "$dir" "Genre $r")") ;;
        kid3) times+=("$(time_of kid3-cli -c "set genre 'Genre $r'" "$dir"/*."$kind")") ;;
      esac
      rm -rf "$dir"
    done
    printf '%-8s %s\n' "$tool" "$(printf '%s\n' "${times[@]}" | median)"
  done
}

run_kind mp3 "$N_MP3"
run_kind wav "$N_WAV"
