#!/bin/bash
# Collection analysis benchmarks, run by hand: bench_analysis target or
#   bench/analysis/run_bench.sh path/to/selvane-cli path/to/bench_analysis_tools [N] [workdir]
# Generates its own audio (never downloads any): N four-minute stereo MP3 files
# (default 100; a chord over a kick, tempo and key varying per file) and one
# two-hour stereo WAV. Then measures:
#   1. analyse all (tempo + key written) over the MP3 files, one after the other
#      against side by side (files per minute)
#   2. ReplayGain over copies of the same files against `loudgain -s e` on other
#      copies (if loudgain is installed: scripts/install-deps --bench)
#   3. peak resident memory of `selvane-cli replaygain` on the two-hour WAV
set -euo pipefail
CLI=$(realpath "$1")
TOOL=$(realpath "$2")
N=${3:-100}
WORK=${4:-${TMPDIR:-/tmp}/selvane-bench-analysis}
mkdir -p "$WORK/mp3"
cd "$WORK"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN{printf "%.2f", b-a}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.3f", a/b}'; }
per_minute() { awk -v n="$1" -v s="$2" 'BEGIN{printf "%.1f", 60*n/s}'; }
fresh_copies() {  # folder
  rm -rf "$1"; mkdir -p "$1"; cp mp3/*.mp3 "$1/"
}

for i in $(seq 1 "$N"); do
  f=mp3/track$(printf %03d "$i").mp3
  [ -f "$f" ] && continue
  bpm=$((100 + (i * 7) % 50))
  freq=$(awk -v i="$i" 'BEGIN{printf "%.2f", 110 * 2^((i % 12) / 12)}')
  beat=$(awk -v b="$bpm" 'BEGIN{printf "%.6f", 60 / b}')
  expr="0.12*(sin(2*PI*${freq}*t)+sin(2*PI*${freq}*1.2599*t)+sin(2*PI*${freq}*1.4983*t))+0.5*exp(-25*mod(t\\,${beat}))*sin(2*PI*55*t)"
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "aevalsrc=${expr}|${expr}:s=44100:d=240" -b:a 192k "$f"
done
if [ ! -f long.wav ]; then
  ffmpeg -nostdin -loglevel error -y -filter_complex \
    "anoisesrc=c=pink:r=44100:a=0.2:d=7200:s=7[l];anoisesrc=c=pink:r=44100:a=0.2:d=7200:s=8[r];[l][r]amerge=inputs=2" \
    -c:a pcm_s16le long.wav
fi
cat mp3/*.mp3 > /dev/null

echo "## Collection analysis benchmarks ($(nproc) cores, $(date -u +%Y-%m-%d), $N files)"
echo

# --- 1. analyse all
fresh_copies seq
fresh_copies par
seq_line=$("$TOOL" analyse 1 seq/*.mp3)
par_line=$("$TOOL" analyse 0 par/*.mp3)
echo "### 1. Analyse all (tempo + key written), $N four-minute MP3 files"
echo
echo "    one after the other: $seq_line"
echo "    side by side:        $par_line"
echo

# --- 2. ReplayGain
fresh_copies rg_seq
fresh_copies rg_cli
rg_seq_line=$("$TOOL" replaygain 1 rg_seq/*.mp3)
/usr/bin/time -f "%e %U %S" -o time_sel.txt "$CLI" replaygain rg_cli > replaygain.txt || true
read -r t_sel u_sel s_sel < time_sel.txt
echo "### 2. ReplayGain, $N four-minute MP3 files"
echo
echo "    one after the other: $rg_seq_line"
echo "    selvane-cli replaygain (side by side): ${t_sel} s, $(per_minute "$N" "$t_sel") files/min, CPU $(awk -v u="$u_sel" -v s="$s_sel" 'BEGIN{print u+s}') s (with its ffmpeg decodes)"
if command -v loudgain > /dev/null; then
  fresh_copies rg_loudgain
  /usr/bin/time -f "%e %U %S" -o time_lg.txt loudgain -q -s e rg_loudgain/*.mp3 > loudgain.txt 2>&1 || true
  read -r t_lg u_lg s_lg < time_lg.txt
  echo "    loudgain -s e:       ${t_lg} s, $(per_minute "$N" "$t_lg") files/min, CPU $(awk -v u="$u_lg" -v s="$s_lg" 'BEGIN{print u+s}') s"
  echo
  echo "Selvane / loudgain, wall time: **$(ratio "$t_sel" "$t_lg")** (target <= 0.5); CPU time: $(awk -v a="$u_sel" -v b="$s_sel" -v c="$u_lg" -v d="$s_lg" 'BEGIN{printf "%.3f", (a+b)/(c+d)}'); load average (1, 5, 15 min) at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
else
  echo
  echo "loudgain is not installed (scripts/install-deps --bench): no comparison."
fi
echo

# --- 3. memory on a two-hour WAV
cp long.wav long_rg.wav
/usr/bin/time -f "%M %e" -o time.txt "$CLI" replaygain long_rg.wav > long.txt
read -r rss secs < time.txt
echo "### 3. Peak resident memory, ReplayGain of a two-hour stereo 44.1 kHz WAV ($(du -m long.wav | cut -f1) MB)"
echo
echo "    selvane-cli replaygain: $((rss / 1024)) MB peak RSS (a WAV is read in-process, no ffmpeg runs), ${secs} s"
cat long.txt | sed 's/^/    /'
rm -f long_rg.wav
