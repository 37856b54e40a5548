// read_tags over a folder of tagged MP3 files against TagLib's FileRef reading
// the same fields, in one run. Usage: bench_tags_read [FILES] [DIR]
//
// The files are 5 to 10 MB long: a full tag (sixteen fields and a 40 kB
// cover), real MPEG frames behind it and at the end, and the audio between
// them left as a hole, which neither reader touches.

#include "tags/id3v2.h"
#include "tags/tag_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace selvane;

namespace {

// 144 × 128000 / 44100 is 417.96, cut to 417 for a frame without padding: 4 header bytes and 413
// zeros.
QByteArray mpeg_frames(int n)
{
    QByteArray frame("\xFF\xFB\x90\x64", 4);
    frame.append(417 - 4, '\0');
    return frame.repeated(n);
}

// Writes the files one by one and returns their paths, or an empty list as soon as one cannot be
// opened; main tells failure by the count.
QStringList make_files(const QString& dir, int count)
{
    // A fixed seed gives the same cover and file sizes on each run, so runs stay comparable. The
    // cover draws its 40,000 numbers first, so changing its length also changes the sizes.
    std::mt19937 rng(7);
    // Only the first four bytes look like a JPEG; the rest is noise, which serves as long as the
    // cover is carried and not decoded.
    QByteArray cover("\xFF\xD8\xFF\xE0", 4);
    for (int i = 0; i < 40000; ++i)
        cover.append(char(rng()));
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const TagRecord record{{"title", QStringLiteral("Track %1 — Ünïcødé").arg(i)},
                               {"artist", QStringLiteral("Artist %1").arg(i % 97)},
                               {"album", QStringLiteral("Album %1").arg(i % 13)},
                               {"albumartist", "Various"},
                               {"date", "2021"},
                               {"tracknumber", QString::number(i % 20 + 1)},
                               {"genre", "House"},
                               {"bpm", QString::number(100 + i % 40)},
                               {"key", "8A"},
                               {"energy", "4"},
                               {"publisher", "Label"},
                               {"composer", "Someone"},
                               {"rating", QString::number(i % 5 + 1)},
                               {"comment", "Bench file"},
                               {"rg_gain", "-6.20 dB"},
                               {"rg_peak", "0.988"}};
        const QString path = QDir(dir).filePath(QStringLiteral("t%1.mp3").arg(i, 5, 10, QLatin1Char('0')));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(_build_id3v2(record, cover) + mpeg_frames(20));
        // Between 5,000,000 and 9,999,999 bytes, the closing 20 frames (8,340 bytes) included.
        const qint64 size = 5'000'000 + qint64(rng() % 5'000'000);
        // Growing the file past what was written leaves the gap without data, on file systems that
        // support holes, so thousands of files take little disk space.
        f.resize(size - 20 * 417);
        // resize leaves the write position behind the first frames; without the seek the closing
        // frames would land there and not at the end.
        f.seek(f.size());
        f.write(mpeg_frames(20));
        paths << path;
    }
    return paths;
}

// TagLib reading the same sixteen fields: the basic tag plus its property map.
std::size_t read_with_taglib(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // The `false` turns off reading of audio properties, so TagLib is not timed for working out
    // length and bitrate.
    const TagLib::FileRef ref(name.constData(), false);
    if (ref.isNull())
        return 0;
    const TagLib::Tag* tag = ref.tag();
    // Text counts by its length, but year and track by their value: 2021 adds 2021, not 4.
    std::size_t n = tag->title().size() + tag->artist().size() + tag->album().size() + tag->genre().size() +
                    tag->comment().size() + tag->year() + tag->track();
    const TagLib::PropertyMap map = ref.file()->properties();
    for (const char* key : {"ALBUMARTIST", "BPM", "INITIALKEY", "LABEL", "COMPOSER", "ENERGY", "REPLAYGAIN_TRACK_GAIN",
                            "REPLAYGAIN_TRACK_PEAK"}) {
        // A field that is absent or has no values adds nothing; the emptiness test must precede
        // front().
        const auto it = map.find(key);
        if (it != map.end() && !it->second.isEmpty())
            n += it->second.front().size();
    }
    return n;
}

// Adds up the lengths of all values in the record, so that the result of each read is used.
std::size_t read_with_selvane(const QString& path)
{
    std::size_t n = 0;
    const TagRecord record = read_tags(path);
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        n += std::size_t(it.value().size());
    return n;
}

// Times one pass over all paths. It adds to `*checksum` without resetting it, so a sum covers
// every pass made with that reader.
template <class Reader> double seconds_for(const QStringList& paths, Reader&& reader, std::size_t* checksum)
{
    const auto start = std::chrono::steady_clock::now();
    for (const QString& p : paths)
        *checksum += reader(p);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Creates the files, times both readers over the same paths and prints the median times and their
// ratio.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    // DIR must already exist, since only the last path component is created. The directory and its
    // files are removed when `tmp` goes out of scope.
    QTemporaryDir tmp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + QStringLiteral("/bench-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/selvane-bench-XXXXXX"));
    const QStringList paths = make_files(tmp.path(), count);
    if (paths.size() != count) {
        std::fprintf(stderr, "cannot create the files\n");
        return 1;
    }
    // Warm-up pass each, then alternating rounds; the median round counts.
    std::size_t sum_own = 0;
    std::size_t sum_taglib = 0;
    // The times of these two passes are dropped: they bring the files' tags into the system's
    // cache, so that neither reader pays for the disk in the rounds that count.
    seconds_for(paths, read_with_selvane, &sum_own);
    seconds_for(paths, read_with_taglib, &sum_taglib);
    std::vector<double> own;
    std::vector<double> taglib;
    // Taking turns spreads a slow spell of the machine over both readers.
    for (int round = 0; round < 5; ++round) {
        own.push_back(seconds_for(paths, read_with_selvane, &sum_own));
        taglib.push_back(seconds_for(paths, read_with_taglib, &sum_taglib));
    }
    std::sort(own.begin(), own.end());
    std::sort(taglib.begin(), taglib.end());
    // With five sorted rounds this is index 2, the third fastest, so one or two outliers do not
    // shift it.
    const double o = own[own.size() / 2];
    const double t = taglib[taglib.size() / 2];
    std::printf("files: %d\n", count);
    std::printf("read_tags:     %.3f s  (%.1f us/file)\n", o, 1e6 * o / count);
    std::printf("TagLib FileRef: %.3f s  (%.1f us/file)\n", t, 1e6 * t / count);
    // Below 1 means read_tags was faster.
    std::printf("ratio read_tags / TagLib: %.3f\n", o / t);
    // The two sums are not meant to match, as the readers count the year differently; each should
    // repeat from run to run with the same number of files.
    std::printf("(checksums %zu %zu)\n", sum_own, sum_taglib);
    return 0;
}
