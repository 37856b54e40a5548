#pragma once
// A DJ's collection for the tag editor's benchmarks: small MP3 files (a few
// silent MPEG frames) with names and tags in many scripts, written through
// save_tags; some lack title, artist, BPM, key or genre, so every row colour
// and every statistics count occurs.
#include "editor/logic/loaded_list.h"
#include "editor/logic/tag_cache.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace selvane::bench {

// Writes `count` files into `dir`; their paths, or an empty list on failure.
QStringList make_files(const QString& dir, int count);
// The files of an earlier run into the same `dir` when it wrote all of them
// (it leaves a mark after the last), else written anew.
QStringList kept_files(const QString& dir, int count);

// Milliseconds since `start` on the steady clock.
double ms_since(std::chrono::steady_clock::time_point start);

// What the window shows after a rebuild; kept so that nothing is optimised away.
struct Shown {
    QStringList rows;
    QStringList colours;
    QString stats;
};

// The list part of a rebuild: the shown list, each shown row's text and
// colour, and the statistics line over the loaded files. `phases`, when
// given, receives the milliseconds of filter and sort, rows, statistics.
Shown rebuild(LoadedList& list, TagCache& tags, DurationCache& durations, double* phases = nullptr);

} // namespace selvane::bench
