#!/usr/bin/python3
"""Writes the tagged MP3 and WAV files under tests/tags/data/ that show which
frames a tag rewrite keeps. Run once; the output is committed.

Each file holds, besides fields the record owns (some of them twice), the
frames DJ software and other taggers leave behind: Serato's GEOB, Traktor's
PRIV, lyrics, a MusicBrainz UFID and TXXX, the encoder, and a back cover listed
before the front cover. Written by mutagen, an independent ID3 implementation.

    /usr/bin/python3 tests/tags/tools/make_carry_fixtures.py tests/tags/data
"""

import base64
import io
import os
import struct
import sys
import wave

from mutagen.id3 import (APIC, COMM, GEOB, ID3, POPM, PRIV, TIT2, TPE1, TSSE, TXXX, TYER, TDRC, UFID, USLT,
                         PictureType)
from mutagen.wave import WAVE

PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")
# A JPEG-signed blob, larger than the PNG: mutagen writes shorter frames first,
# so the back cover (PNG) comes before the front cover.
JPEG = b"\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" + bytes(range(256)) + b"\xFF\xD9"
# Cue data with the byte values that unsynchronisation and terminators trip on.
SERATO = b"\x01\x01" + base64.b64encode(b"CUE\x00\x00\x00\x00\x0d\x00\xff\x00\xe0\xcc\x00\x00Drop") + b"\x00"


def frames(v24):
    # Version 4 text in UTF-8 (encoding 3); version 3 in UTF-16 or Latin-1.
    wide = 3 if v24 else 1
    year = TDRC(encoding=wide, text="2019") if v24 else TYER(encoding=0, text="2019")
    return [
        TIT2(encoding=wide, text="Old Title – Ünï"),
        TPE1(encoding=wide, text="DJ Пётр"),
        year,
        COMM(encoding=wide, lang="eng", desc="", text="first comment"),
        COMM(encoding=wide, lang="deu", desc="Serato", text="zweiter Kommentar"),
        POPM(email="no@email", rating=153, count=0),
        TXXX(encoding=wide, desc="Energy", text="7"),
        TXXX(encoding=wide, desc="ENERGY", text="8"),
        GEOB(encoding=wide, mime="application/octet-stream", filename="", desc="Serato Markers2", data=SERATO),
        PRIV(owner="TRAKTOR4", data=b"DMRT\x00\x00\x00\x10\xff\x00\x01\x02"),
        USLT(encoding=wide, lang="eng", desc="", text="Line one\nЗвук два 🎧"),
        UFID(owner="http://musicbrainz.org", data=b"0f3ce3b5-2a4b-4b0e-9d07-9c1b2bd0a1f2"),
        TXXX(encoding=wide, desc="MusicBrainz Album Id", text="b0b0cafe-0000-4000-8000-000000000001"),
        TSSE(encoding=0, text="LAME 3.100"),
        APIC(encoding=0, mime="image/png", type=PictureType.COVER_BACK, desc="back", data=PNG),
        APIC(encoding=wide, mime="image/jpeg", type=PictureType.COVER_FRONT, desc="Обложка", data=JPEG),
    ]


def mp3_audio(count=2):
    # Silent MPEG-1 Layer III frames, 128 kbit/s, 44.1 kHz: 417 bytes each.
    return (b"\xFF\xFB\x90\x00" + bytes(413)) * count


def pcm_wav():
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(8000)
        w.writeframes(struct.pack("<32h", *([0, 4096] * 16)))
    return out.getvalue()


def write_mp3(path, v24):
    with open(path, "wb") as f:
        f.write(mp3_audio())
    tag = ID3()
    for frame in frames(v24):
        tag.add(frame)
    tag.save(path, v2_version=4 if v24 else 3, padding=lambda info: 16)


def write_wav(path):
    with open(path, "wb") as f:
        f.write(pcm_wav())
    audio = WAVE(path)
    audio.add_tags()
    for frame in frames(False):
        audio.tags.add(frame)
    audio.save(v2_version=3)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    write_mp3(os.path.join(out, "carry_v23.mp3"), False)
    write_mp3(os.path.join(out, "carry_v24.mp3"), True)
    write_wav(os.path.join(out, "carry_v23.wav"))


if __name__ == "__main__":
    main()
