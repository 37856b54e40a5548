#!/usr/bin/python3
"""Writes the small MP3 and WAV files under tests/tags/data/ that hold tags as
players and taggers leave them: other players' ratings, several artists in
one frame, tempo and key in user-defined frames, and pictures that are not
a plain front cover. Written by mutagen, an independent ID3 implementation.
Run once; the output is committed.

    /usr/bin/python3 tests/tags/tools/make_player_fixtures.py tests/tags/data
"""

import base64
import os
import sys

from mutagen.id3 import APIC, ID3, POPM, TBPM, TCON, TIT2, TKEY, TPE1, TSSE, TXXX, PictureType
from mutagen.wave import WAVE

# The silent MP3 frames and the short PCM sound of the carry fixtures.
from make_carry_fixtures import PNG, mp3_audio, pcm_wav

# A 1x1 GIF, as cover sites still serve them.
GIF = base64.b64decode("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==")
JPEG = b"\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" + bytes(range(64)) + b"\xFF\xD9"

# The owners the players write: Windows Media Player (MusicBee and Mp3tag
# write under it too), Traktor, Winamp, and MediaMonkey, whose owner is this
# program's as well.
WMP = "Windows Media Player 9 Series"
TRAKTOR = "traktor@native-instruments.de"
WINAMP = "rating@winamp.com"
MEDIAMONKEY = "no@email"


def write_mp3(path, frames, version=3, sep=None):
    with open(path, "wb") as f:
        f.write(mp3_audio())
    tag = ID3()
    for frame in frames:
        tag.add(frame)
    # v23_sep=None keeps several values apart with terminators, as mutagen's
    # own silence-44-s.mp3 holds its two artists; "/" joins them.
    tag.save(path, v2_version=version, v23_sep=sep, padding=lambda info: 16)


def write_wav(path, frames):
    with open(path, "wb") as f:
        f.write(pcm_wav())
    audio = WAVE(path)
    audio.add_tags()
    for frame in frames:
        audio.tags.add(frame)
    audio.save(v2_version=3)


def ratings():
    # Four stars as each player writes them, with their play counters.
    return [
        TIT2(encoding=1, text="Four Stars – Звезды"),
        POPM(email=WMP, rating=196, count=42),
        POPM(email=TRAKTOR, rating=204, count=0),
        POPM(email=WINAMP, rating=196, count=7),
    ]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    path = lambda name: os.path.join(out, name)

    write_mp3(path("players_ratings_v23.mp3"), ratings())
    write_mp3(path("players_ratings_v24.mp3"), ratings(), version=4)
    write_wav(path("players_ratings.wav"), ratings())
    # MediaMonkey's frame under this program's owner, four stars in its own
    # bytes, a play counter of 17, and no counter at all in Winamp's.
    write_mp3(path("players_ratings_mediamonkey.mp3"), [
        TIT2(encoding=0, text="Monkey"),
        POPM(email=MEDIAMONKEY, rating=196, count=17),
        POPM(email=WINAMP, rating=196),
    ])

    artists = lambda enc: [
        TIT2(encoding=enc, text="Silence"),
        TPE1(encoding=enc, text=["piman", "jzig"]),
        TCON(encoding=enc, text=["House", "Deep House"]),
    ]
    write_mp3(path("players_artists_v23_latin1.mp3"), artists(0))
    write_mp3(path("players_artists_v23_utf16.mp3"), artists(1))
    write_mp3(path("players_artists_v23_slash.mp3"), artists(0), sep="/")
    write_mp3(path("players_artists_v24.mp3"), artists(3), version=4)

    # Tempo and key where key and tempo tools leave them: user-defined frames
    # beside (or instead of) TBPM and TKEY, in any letter case.
    write_mp3(path("players_standins_v23.mp3"), [
        TIT2(encoding=0, text="Stand-ins"),
        TXXX(encoding=0, desc="BPM", text="128"),
        TXXX(encoding=1, desc="INITIALKEY", text="Am"),
        TSSE(encoding=0, text="LAME 3.100"),
    ])
    write_mp3(path("players_standins_v24.mp3"), [
        TIT2(encoding=3, text="Stand-ins"),
        TXXX(encoding=3, desc="bpm", text="124"),
        TXXX(encoding=3, desc="Key", text="8A"),
    ], version=4)
    write_mp3(path("players_standins_stale.mp3"), [
        TIT2(encoding=0, text="Stale"),
        TBPM(encoding=0, text="126"),
        TKEY(encoding=0, text="9A"),
        TXXX(encoding=0, desc="BPM", text="100"),
        TXXX(encoding=0, desc="initialkey", text="1A"),
    ])

    # Pictures: a GIF back cover alone, a front and a back cover with
    # descriptions, a picture of type "other" as older taggers wrote covers.
    write_mp3(path("players_pictures_back_gif.mp3"), [
        TIT2(encoding=0, text="Back only"),
        APIC(encoding=1, mime="image/gif", type=PictureType.COVER_BACK, desc="Rückseite – Ж", data=GIF),
    ])
    front_back = [
        TIT2(encoding=0, text="Front and back"),
        APIC(encoding=1, mime="image/png", type=PictureType.COVER_FRONT, desc="Обложка", data=PNG),
        APIC(encoding=0, mime="image/jpeg", type=PictureType.COVER_BACK, desc="Back", data=JPEG),
    ]
    write_mp3(path("players_pictures_front_back.mp3"), front_back)
    front_back_v24 = [
        TIT2(encoding=3, text="Front and back"),
        APIC(encoding=3, mime="image/png", type=PictureType.COVER_FRONT, desc="Обложка", data=PNG),
        APIC(encoding=3, mime="image/jpeg", type=PictureType.COVER_BACK, desc="Back", data=JPEG),
    ]
    write_mp3(path("players_pictures_front_back_v24.mp3"), front_back_v24, version=4)
    # ffmpeg writes every attached picture as type "other", without a
    # description.
    write_mp3(path("players_pictures_ffmpeg.mp3"), [
        TSSE(encoding=0, text="Lavf59.27.100"),
        APIC(encoding=0, mime="image/png", type=PictureType.OTHER, desc="", data=PNG),
    ])
    write_mp3(path("players_pictures_other.mp3"), [
        TIT2(encoding=0, text="Other"),
        APIC(encoding=0, mime="image/jpeg", type=PictureType.OTHER, desc="cover", data=JPEG),
        APIC(encoding=0, mime="image/gif", type=PictureType.COVER_FRONT, desc="Front GIF", data=GIF),
    ])


if __name__ == "__main__":
    main()
