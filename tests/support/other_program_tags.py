#!/usr/bin/python3
"""Writes tags into an audio file the way the format's own taggers do, with mutagen.

other_program_tags.py PATH SPEC_JSON

SPEC: {"tags": {NAME: [VALUES]}, "pictures": [{"type": 3, "mime": "image/png", "data": BASE64}],
       "coverart": BASE64, "id3": 3 | 4, "ape": {NAME: VALUE}}

NAME is the format's own key: a Vorbis comment name (FLAC, Ogg Vorbis, Opus), an MP4 atom
("\u00a9ART", "tmpo", "----:com.apple.iTunes:initialkey"), an ID3 frame identifier for an AIFF
file's ID3 chunk or an ADTS stream's ID3v2 tag ("TPE1"; "TXXX:DESC" for user texts), an ASF
attribute name (WMA). Pictures go where that format keeps them: FLAC picture blocks, Ogg
METADATA_BLOCK_PICTURE comments, MP4 covr, ID3 APIC, ASF WM/Picture. "coverart" writes the
legacy Ogg COVERART comment instead. "ape" adds an APEv2 tag (an MP3's tempo from foobar2000).
"""
import base64
import json
import struct
import sys

from mutagen import id3
from mutagen.aiff import AIFF
from mutagen.apev2 import APEv2
from mutagen.asf import ASF, ASFByteArrayAttribute
from mutagen.flac import FLAC, Picture
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
from mutagen.oggopus import OggOpus
from mutagen.oggvorbis import OggVorbis


def flac_picture(p):
    pic = Picture()
    pic.type = p["type"]
    pic.mime = p["mime"]
    pic.desc = p.get("desc", "")
    pic.data = base64.b64decode(p["data"])
    return pic


def id3_frames(tags, pictures):
    frames = []
    for name, values in tags.items():
        if name.startswith("TXXX:"):
            frames.append(id3.TXXX(encoding=3, desc=name[5:], text=values))
        else:
            frames.append(getattr(id3, name)(encoding=3, text=values))
    for p in pictures:
        frames.append(id3.APIC(encoding=3, mime=p["mime"], type=p["type"], desc=p.get("desc", ""),
                               data=base64.b64decode(p["data"])))
    return frames


def write_vorbis(f, spec):
    for name, values in spec.get("tags", {}).items():
        f[name] = values
    if "coverart" in spec:
        f["COVERART"] = [spec["coverart"]]
        f["COVERARTMIME"] = ["image/jpeg"]
    if spec.get("pictures") and not isinstance(f, FLAC):
        f["METADATA_BLOCK_PICTURE"] = [base64.b64encode(flac_picture(p).write()).decode("ascii")
                                       for p in spec["pictures"]]


def write_mp4(path, spec):
    f = MP4(path)
    for name, values in spec.get("tags", {}).items():
        if name == "tmpo":
            f[name] = [int(v) for v in values]
        elif name.startswith("----:"):
            f[name] = [MP4FreeForm(v.encode("utf-8")) for v in values]
        else:
            f[name] = values
    covers = []
    for p in spec.get("pictures", []):
        kind = MP4Cover.FORMAT_PNG if p["mime"] == "image/png" else MP4Cover.FORMAT_JPEG
        covers.append(MP4Cover(base64.b64decode(p["data"]), kind))
    if covers:
        f["covr"] = covers
    f.save()


def asf_picture(p):
    data = base64.b64decode(p["data"])
    mime = p["mime"].encode("utf-16-le") + b"\0\0"
    desc = p.get("desc", "").encode("utf-16-le") + b"\0\0"
    return ASFByteArrayAttribute(struct.pack("<bI", p["type"], len(data)) + mime + desc + data)


def main(path, spec):
    lower = path.lower()
    tags = spec.get("tags", {})
    pictures = spec.get("pictures", [])
    if lower.endswith(".flac"):
        f = FLAC(path)
        write_vorbis(f, spec)
        for p in pictures:
            f.add_picture(flac_picture(p))
        f.save()
    elif lower.endswith(".opus"):
        f = OggOpus(path)
        write_vorbis(f, spec)
        f.save()
    elif lower.endswith(".ogg"):
        f = OggVorbis(path)
        write_vorbis(f, spec)
        f.save()
    elif lower.endswith((".m4a", ".mp4")):
        write_mp4(path, spec)
    elif lower.endswith((".aif", ".aiff")):
        f = AIFF(path)
        if f.tags is None:
            f.add_tags()
        for frame in id3_frames(tags, pictures):
            f.tags.add(frame)
        f.save(v2_version=spec.get("id3", 4))
    elif lower.endswith(".wma"):
        f = ASF(path)
        for name, values in tags.items():
            f[name] = values
        if pictures:
            f["WM/Picture"] = [asf_picture(p) for p in pictures]
        f.save()
    elif tags or pictures:
        # An ADTS stream or an MP3: an ID3v2 tag in front.
        t = id3.ID3()
        for frame in id3_frames(tags, pictures):
            t.add(frame)
        t.save(path, v2_version=spec.get("id3", 4))
    if "ape" in spec:
        ape = APEv2()
        for name, value in spec["ape"].items():
            ape[name] = value
        ape.save(path)


if __name__ == "__main__":
    main(sys.argv[1], json.loads(sys.argv[2]))
