#!/usr/bin/python3
"""Writes the MP3 files under tests/tags/data/ that carry tags as the common
taggers and music stores write them. Run once; the output is committed.

store_v24.mp3: an ID3v2.4 tag written by mutagen, an independent ID3
implementation, holding what a save must not lose: four comments (one plain,
one German, iTunes' loudness and gapless data), two other players' ratings
with play counters, a full date, several artists and genres in one frame,
lyrics, a Serato GEOB, a Traktor PRIV, a MusicBrainz UFID, a front and a back
cover.

itunes_v22.mp3: an ID3v2.2 tag as older iTunes versions wrote it
(three-letter frames, PIC with a three-letter image format), built by hand
because mutagen writes only versions 3 and 4, and checked by reading it back
with mutagen.

Both hold 6 seconds of audio with a steady beat and a chord, so tempo, key and
loudness can be measured.

    /usr/bin/python3 tests/tags/tools/make_store_fixtures.py tests/tags/data
"""

import io
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

from mutagen.id3 import (APIC, COMM, GEOB, ID3, POPM, PRIV, TALB, TCON, TDRC, TIT2, TPE1, UFID, USLT,
                         PictureType)

from make_carry_fixtures import JPEG, PNG, SERATO

ITUNNORM = " 000002A0 00000297 00001B59 00001A5E 0001FB09 0001FB09 00007E8D 00007F10 00020A34 00020A34"
ITUNSMPB = " 00000000 00000210 00000A0C 000000000004C1E4 00000000 00040FE3 00000000 00000000"


def audio_mp3():
    """6 s at 44.1 kHz mono: an A minor chord and a click every half second
    (120 BPM), encoded by ffmpeg at 64 kbit/s."""
    rate = 44100
    samples = []
    for n in range(rate * 6):
        t = n / rate
        v = 0.18 * (math.sin(2 * math.pi * 220.0 * t) + math.sin(2 * math.pi * 261.63 * t) +
                    math.sin(2 * math.pi * 329.63 * t))
        if (n % (rate // 2)) < 400:
            v += 0.4 * math.sin(2 * math.pi * 1000.0 * t) * (1 - (n % (rate // 2)) / 400)
        samples.append(max(-32767, min(32767, int(v * 32767))))
    pcm = io.BytesIO()
    with wave.open(pcm, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))
    out = subprocess.run(["ffmpeg", "-v", "error", "-f", "wav", "-i", "pipe:0", "-map_metadata", "-1",
                          "-id3v2_version", "0", "-write_xing", "0", "-c:a", "libmp3lame", "-b:a", "64k",
                          "-f", "mp3", "pipe:1"], input=pcm.getvalue(), capture_output=True, check=True)
    return out.stdout


def write_store(path, audio):
    with open(path, "wb") as f:
        f.write(audio)
    tag = ID3()
    for frame in [
        TIT2(encoding=3, text="Café Night – Ünï"),
        TPE1(encoding=3, text=["Artist One", "Артист Два"]),
        TALB(encoding=3, text="Store Album"),
        TDRC(encoding=3, text="2019-05-01"),
        TCON(encoding=3, text=["House", "Deep House"]),
        COMM(encoding=3, lang="eng", desc="", text="Real comment"),
        COMM(encoding=3, lang="deu", desc="", text="Deutscher Kommentar"),
        COMM(encoding=0, lang="eng", desc="iTunNORM", text=ITUNNORM),
        COMM(encoding=0, lang="eng", desc="iTunSMPB", text=ITUNSMPB),
        POPM(email="Windows Media Player 9 Series", rating=196, count=42),
        POPM(email="rating@winamp.com", rating=128, count=7),
        USLT(encoding=3, lang="eng", desc="", text="Line one\nЗвук два 🎧"),
        GEOB(encoding=0, mime="application/octet-stream", filename="", desc="Serato Markers2", data=SERATO),
        PRIV(owner="TRAKTOR4", data=b"DMRT\x00\x00\x00\x10\xff\x00\x01\x02"),
        UFID(owner="http://musicbrainz.org", data=b"0f3ce3b5-2a4b-4b0e-9d07-9c1b2bd0a1f2"),
        APIC(encoding=3, mime="image/jpeg", type=PictureType.COVER_FRONT, desc="Front", data=JPEG),
        APIC(encoding=0, mime="image/png", type=PictureType.COVER_BACK, desc="Back", data=PNG),
    ]:
        tag.add(frame)
    tag.save(path, v2_version=4, padding=lambda info: 64)


def v22_frame(fid, body):
    return fid + struct.pack(">I", len(body))[1:] + body


def write_v22(path, audio):
    frames = b"".join([
        v22_frame(b"TT2", b"\x00Old iTunes Title\x00"),
        v22_frame(b"TP1", b"\x01\xff\xfe" + "Artïst Ω".encode("utf-16-le") + b"\x00\x00"),
        v22_frame(b"TAL", b"\x00Old Album\x00"),
        v22_frame(b"TYE", b"\x001998\x00"),
        v22_frame(b"TRK", b"\x003/12\x00"),
        v22_frame(b"TCO", b"\x00(13)\x00"),
        v22_frame(b"TEN", b"\x00iTunes v2.0\x00"),
        v22_frame(b"COM", b"\x00eng\x00old comment\x00"),
        v22_frame(b"COM", b"\x00engiTunNORM\x00" + ITUNNORM.encode() + b"\x00"),
        v22_frame(b"PIC", b"\x00PNG\x03\x00" + PNG),
        # A frame version 3 has no counterpart for.
        v22_frame(b"CRM", b"owner\x00explanation\x00\x01\x02"),
    ])
    padding = bytes(32)
    size = len(frames) + len(padding)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    with open(path, "wb") as f:
        f.write(b"ID3\x02\x00\x00" + syncsafe + frames + padding + audio)
    check = ID3(path)
    assert check.version == (2, 2, 0), check.version
    assert str(check["TIT2"]) == "Old iTunes Title"
    assert check.getall("APIC")[0].data == PNG


def main():
    out = sys.argv[1]
    audio = audio_mp3()
    write_store(os.path.join(out, "store_v24.mp3"), audio)
    write_v22(os.path.join(out, "itunes_v22.mp3"), audio)


if __name__ == "__main__":
    main()
