#pragma once
// A DJ's collection for the tag editor's benchmarks: small MP3 files (a few
// silent MPEG frames) with names and tags in many scripts, written through
// save_tags; some lack title, artist, BPM, key or genre, so every row colour
// and every statistics count occurs.
#include <QString>
#include <QStringList>

namespace selvane::bench {

// Writes `count` files into `dir`; their paths, or an empty list on failure.
QStringList make_files(const QString& dir, int count);
// The files of an earlier run into the same `dir` when it wrote all of them
// (it leaves a mark after the last), else written anew.
QStringList kept_files(const QString& dir, int count);

} // namespace selvane::bench
