#!/usr/bin/python3
"""Prints what mutagen (an independent tag reader) sees in one audio file, as JSON.

{"easy": {key: [values]}, "frames": [...], "pictures": [...], "raw": {...}, "v1": {...} | null}
"""
import base64
import hashlib
import json
import sys

import mutagen
from mutagen.id3 import ID3, ID3NoHeaderError, ParseID3v1


def frame_view(frame):
    out = {"id": frame.FrameID}
    for attr in ("desc", "lang", "email", "rating", "count", "mime", "type", "owner"):
        if hasattr(frame, attr):
            value = getattr(frame, attr)
            out[attr] = int(value) if isinstance(value, int) else str(value)
    if hasattr(frame, "text"):
        out["text"] = [str(t) for t in frame.text]
    if hasattr(frame, "data"):
        out["bytes"] = len(frame.data)
        out["sha1"] = hashlib.sha1(frame.data).hexdigest()
    return out


def picture_view(mime, kind, desc, data):
    return {"mime": mime, "type": int(kind), "desc": desc, "bytes": len(data),
            "sha1": hashlib.sha1(data).hexdigest()}


def main(path):
    result = {"easy": {}, "frames": [], "pictures": [], "raw": {}, "v1": None}
    easy = mutagen.File(path, easy=True)
    if easy is not None and easy.tags is not None:
        for key in easy.tags.keys():
            try:
                result["easy"][key] = [str(v) for v in easy.tags[key]]
            except Exception:  # keys easy mode lists but cannot render
                pass
    with open(path, "rb") as f:
        data = f.read()
    if len(data) >= 128 and data[-128:-125] == b"TAG":
        v1 = ParseID3v1(data[-128:])
        result["v1"] = {k: [str(t) for t in v.text] for k, v in (v1 or {}).items()}
    full = mutagen.File(path)
    tags = getattr(full, "tags", None) if full is not None else None
    if tags is None:
        try:
            tags = ID3(path)
        except (ID3NoHeaderError, Exception):
            tags = None
    if isinstance(tags, ID3):
        for frame in tags.values():
            view = frame_view(frame)
            result["frames"].append(view)
            if frame.FrameID == "APIC":
                result["pictures"].append(picture_view(frame.mime, frame.type, frame.desc, frame.data))
    elif tags is not None:
        for key in sorted(set(tags.keys())):
            values = tags[key]
            if not isinstance(values, list):
                values = [values]
            shown = []
            for v in values:
                if isinstance(v, bytes):
                    shown.append(v.decode("utf-8", "replace"))
                elif hasattr(v, "imageformat"):
                    continue
                else:
                    shown.append(str(v))
            result["raw"][key] = shown
        if key_present(tags, "covr"):
            for cover in tags["covr"]:
                mime = "image/png" if cover.imageformat == 14 else "image/jpeg"
                result["pictures"].append(picture_view(mime, 3, "", bytes(cover)))
        if key_present(tags, "metadata_block_picture"):
            from mutagen.flac import Picture
            for b64 in tags["metadata_block_picture"]:
                pic = Picture(base64.b64decode(b64))
                result["pictures"].append(picture_view(pic.mime, pic.type, pic.desc, pic.data))
    for pic in getattr(full, "pictures", []) or []:
        result["pictures"].append(picture_view(pic.mime, pic.type, pic.desc, pic.data))
    print(json.dumps(result, ensure_ascii=False))


def key_present(tags, key):
    try:
        return key in tags
    except Exception:
        return False


if __name__ == "__main__":
    main(sys.argv[1])
