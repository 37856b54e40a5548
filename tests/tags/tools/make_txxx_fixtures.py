#!/usr/bin/python3
"""Writes the small MP3 files under tests/tags/data/ whose TXXX values end in
a terminator, as mutagen writes every TXXX value in every text encoding
("ENERGY\\0" "5\\0"). Run once; the output is committed.

    /usr/bin/python3 tests/tags/tools/make_txxx_fixtures.py tests/tags/data
"""

import os
import sys

from mutagen.id3 import ID3, TIT2, TXXX


def mp3_audio(count=2):
    # Silent MPEG-1 Layer III frames, 128 kbit/s, 44.1 kHz: 417 bytes each.
    return (b"\xFF\xFB\x90\x00" + bytes(413)) * count


def write(path, frames):
    with open(path, "wb") as f:
        f.write(mp3_audio())
    tag = ID3()
    for frame in frames:
        tag.add(frame)
    tag.save(path, v2_version=4, padding=lambda info: 0)


def main():
    out = sys.argv[1]
    # One key per encoding: Latin-1 (0), UTF-16 with BOM (1), UTF-16BE (2), UTF-8 (3).
    write(os.path.join(out, "txxx_terminated_a.mp3"), [
        TIT2(encoding=3, text="Ночь “Dub”: 🎧"),
        TXXX(encoding=3, desc="ENERGY", text="5"),
        TXXX(encoding=0, desc="REPLAYGAIN_TRACK_GAIN", text="-7.30 dB"),
        TXXX(encoding=1, desc="REPLAYGAIN_TRACK_PEAK", text="0.988525"),
    ])
    write(os.path.join(out, "txxx_terminated_b.mp3"), [
        TXXX(encoding=2, desc="Energy", text="7"),
        TXXX(encoding=3, desc="replaygain_track_gain", text="+1.05 dB"),
    ])


if __name__ == "__main__":
    main()
