#!/bin/bash
# Loudness benchmarks, run by hand: bench_audio target or
#   bench/audio/run_bench.sh path/to/selvane-cli path/to/bench_loudness_measure [workdir]
# Generates its own audio (never downloads any), then measures side by side:
#   1. analysis of 20 stereo 44.1 kHz WAV files (3-5 min) against loudgain and bs1770gain
#   2. normalisation of the same WAV and FLAC files against a two-pass ffmpeg script
#      (ebur128 filter to measure, volume filter to apply)
#   3. peak resident memory while normalising a 60-minute stereo WAV
#   4. accuracy: Selvane's integrated loudness against loudgain's, and re-measured outputs
set -euo pipefail
CLI=$(realpath "$1")
MEASURE=$(realpath "$2")
WORK=${3:-${TMPDIR:-/tmp}/selvane-bench-audio}
TARGET=-14.0
CEILING=-1.0
mkdir -p "$WORK"
cd "$WORK"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN{printf "%.2f", b-a}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.3f", a/b}'; }

# --- data: pink noise in both channels (independent), level and length vary per file
if [ ! -f wav/.done ]; then
  rm -rf wav flac; mkdir -p wav flac
  for i in $(seq 1 20); do
    dur=$((180 + (i - 1) * 6))
    amp=$(awk -v i="$i" 'BEGIN{printf "%.3f", 0.05 + 0.04 * (i % 7)}')
    ffmpeg -nostdin -loglevel error -y -filter_complex \
      "anoisesrc=c=pink:r=44100:a=${amp}:d=${dur}:s=${i}[l];anoisesrc=c=pink:r=44100:a=${amp}:d=${dur}:s=$((i + 100))[r];[l][r]amerge=inputs=2,volume='if(lt(mod(t,40),4),0.2,1)':eval=frame" \
      -c:a pcm_s16le "wav/track$(printf %02d "$i").wav"
    ffmpeg -nostdin -loglevel error -y -i "wav/track$(printf %02d "$i").wav" "flac/track$(printf %02d "$i").flac"
  done
  touch wav/.done
fi
if [ ! -f long.wav ]; then
  ffmpeg -nostdin -loglevel error -y -filter_complex \
    "anoisesrc=c=pink:r=44100:a=0.2:d=3600:s=7[l];anoisesrc=c=pink:r=44100:a=0.2:d=3600:s=8[r];[l][r]amerge=inputs=2" \
    -c:a pcm_s16le long.wav
fi
# Warm the page cache so every contender reads from memory alike.
cat wav/*.wav flac/*.flac long.wav > /dev/null

echo "## Loudness benchmarks ($(nproc) cores, $(date -u +%Y-%m-%d))"
echo
echo "Data: 20 generated stereo 44.1 kHz 16-bit WAV files of 3:00-4:54 (pink noise with quiet passages), the same as FLAC."
echo

# --- 1. analysis
t=$(now); "$CLI" analyse wav > analyse.txt; t_sel=$(elapsed "$t")
t=$(now); loudgain -q -O wav/*.wav > loudgain.txt 2>/dev/null; t_lg=$(elapsed "$t")
t=$(now); bs1770gain -i -p wav > bs1770gain.txt 2>&1; t_bs=$(elapsed "$t")
fastest=$(awk -v a="$t_lg" -v b="$t_bs" 'BEGIN{print (a < b) ? a : b}')
echo "### 1. Analysis of 20 WAV files"
echo
echo "| tool | seconds | Selvane / tool |"
echo "|---|---|---|"
echo "| Selvane (selvane-cli analyse) | $t_sel | 1.000 |"
echo "| loudgain 0.6.8 (-q -O) | $t_lg | $(ratio "$t_sel" "$t_lg") |"
echo "| bs1770gain 0.8.6 (-i -p) | $t_bs | $(ratio "$t_sel" "$t_bs") |"
echo
echo "Against the faster peer: **$(ratio "$t_sel" "$fastest")** (target <= 1.0)."
echo

# --- 2. normalisation
two_pass() {  # folder, output folder, extension
  mkdir -p "$2"
  for f in "$1"/*."$3"; do
    stats=$(ffmpeg -nostdin -hide_banner -nostats -i "$f" -af ebur128=peak=sample -f null - 2>&1 | tail -n 12)
    L=$(echo "$stats" | awk '$1 == "I:" {print $2; exit}')
    P=$(echo "$stats" | awk '$1 == "Peak:" {print $2; exit}')
    G=$(awk -v t="$TARGET" -v c="$CEILING" -v l="$L" -v p="$P" 'BEGIN{g = t - l; if (p + g > c) g = c - p; printf "%.4f", g}')
    ffmpeg -nostdin -loglevel error -y -i "$f" -af "volume=${G}dB" -c:a "$4" "$2/$(basename "$f")"
  done
}
echo "### 2. Normalisation (target $TARGET LUFS, ceiling $CEILING dBFS)"
echo
echo "| files | Selvane s | two-pass ffmpeg s | ratio |"
echo "|---|---|---|---|"
for kind in wav flac; do
  codec=pcm_s16le; [ "$kind" = flac ] && codec=flac
  rm -rf "out_sel_$kind" "out_ff_$kind"
  t=$(now); "$CLI" normalize --out "out_sel_$kind" "$kind" > "normalize_$kind.txt"; t_sel=$(elapsed "$t")
  t=$(now); two_pass "$kind" "out_ff_$kind" "$kind" "$codec"; t_ff=$(elapsed "$t")
  echo "| 20 ${kind^^} | $t_sel | $t_ff | **$(ratio "$t_sel" "$t_ff")** |"
done
echo
echo "Target ratio <= 0.5."
echo

# --- 3. memory
rm -rf out_long; mkdir out_long
rss=$( { /usr/bin/time -f "%M" "$CLI" normalize --out out_long long.wav > /dev/null; } 2>&1 | tail -n 1)
echo "### 3. Peak resident memory, 60-minute stereo 44.1 kHz WAV (635 MB)"
echo
echo "selvane-cli normalize: **$((rss / 1024)) MB** peak RSS (target <= 150 MB)."
echo

# --- 4. accuracy
"$MEASURE" wav/*.wav > sel_in.txt
awk -F'\t' 'NR == FNR { sel[$1] = $2; next }
  $1 ~ /\.wav$/ { n = split($1, p, "/"); name = p[n]; l = $2 + 0;
                  if (name in sel) { d = sel[name] - l; if (d < 0) d = -d; if (d > max) max = d; cnt++ } }
  END { printf "Integrated loudness against loudgain (libebur128), %d files: largest difference **%.3f LU** (target <= 0.05).\n", cnt, max }' \
  sel_in.txt loudgain.txt
echo
for kind in wav flac; do
  "$MEASURE" "out_sel_$kind"/*."$kind" | awk -F'\t' -v t="$TARGET" -v c="$CEILING" -v k="${kind^^}" '
    { dl = $2 - t; if (dl < 0) dl = -dl; dp = $3 - c; if (dp < 0) dp = -dp;
      if (dl <= 0.1) { ok++; if (dl > maxl) maxl = dl } else { lim++; if (dp > maxp) maxp = dp } }
    END { printf "%s outputs: %d at target (largest deviation %.3f LU), %d peak-limited (largest distance of the sample peak from the ceiling %.4f dB).\n", k, ok, maxl, lim, maxp }'
  echo
done
