# Shared by the benchmark scripts under bench/: sourced, not run.

# Tags each given MP3 or WAV file as a tagger or a music store leaves it: a
# few fields and a 60 KB front cover, ID3v2.4 with mutagen's 1 KB of padding.
store_tag() {
  local cover
  cover=$(mktemp)
  head -c 61440 /dev/urandom | { printf '\xff\xd8\xff\xe0'; cat; } > "$cover"
  /usr/bin/python3 - "$cover" "$@" <<'PY'
import sys
from mutagen.id3 import ID3, APIC, TIT2, TPE1, TCON
from mutagen.wave import WAVE
cover = open(sys.argv[1], "rb").read()
frames = [TIT2(encoding=3, text="Night Drive"), TPE1(encoding=3, text="Артист"), TCON(encoding=3, text="House"),
          APIC(encoding=3, mime="image/jpeg", type=3, desc="", data=cover)]
for path in sys.argv[2:]:
    if path.endswith(".wav"):
        w = WAVE(path)
        w.add_tags()
        for f in frames:
            w.tags.add(f)
        w.save()
    else:
        tag = ID3()
        for f in frames:
            tag.add(f)
        tag.save(path)
PY
  rm -f "$cover"
}

# The median of the numbers on standard input, one a line.
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Seconds of wall time the command takes, its output discarded.
time_of() {
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1
  end=$(date +%s.%N)
  awk "BEGIN { printf \"%.2f\", $end - $start }"
}
