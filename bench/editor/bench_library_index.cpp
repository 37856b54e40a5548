// The library index at collection size: a folder of FILES small tagged MP3s
// (as bench_file_list makes them) loaded the way the window loads a folder,
// with a fresh index in a temporary cache folder:
//   1. the first load (the index empty: every file read and stored);
//   2. a reopen with nothing changed: list, rows with durations, colours and
//      statistics;
//   3. the File Info table, first (its audio cells read and stored) and again;
//   4. a reopen after CHANGED files were rewritten by another program (no
//      entry updated by the save), and File Info after it;
//   5. TagLib's FileRef reading the same files' tags, for comparison;
//   6. `selvane-cli find --missing key` and `scan` over the folder, as whole
//      processes;
//   7. the index's size per 10,000 files.
//
//   bench_library_index [--keep] [--reopen CACHE [--rounds N]] [FILES=50000] [DIR] [CHANGED=500]
//
// --keep writes the files into DIR and leaves them there for the next run.
// --reopen CACHE keeps the index in the cache folder CACHE and only opens the
// folder, twice or --rounds N times (for profiling a reopen).

#include "collection.h"
#include "editor/logic/file_list.h"
#include "i18n/catalogue.h"
#include "index/index_refresh.h"
#include "tabs/logic/file_info.h"
#include "tags/tag_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace selvane;
using selvane::bench::ms_since;
using selvane::bench::rebuild;
using selvane::bench::Shown;

namespace {

using Clock = std::chrono::steady_clock;

struct Load {
    double ms = 0;          // the list shown
    double scan_ms = 0;     // the folder listed
    double prefetch_ms = 0; // the tag cache filled from the index
    qsizetype unread = 0;   // files then read on a worker
    double updated_ms = 0;  // ... read, taken and the list shown again
    Shown shown;
};

// A folder opened as the window opens it: scan, list, the tag cache filled
// from what the index holds, the durations it hands back, the rebuild; then
// the files found new or changed read (on the worker in the window, here on
// this thread) and the list rebuilt with them.
Load open_folder(const QString& dir)
{
    Load load;
    TagCache tags({}, true);
    DurationCache durations;
    LoadedList list;
    list.set_sort(SortOption::NameAsc);
    const auto start = Clock::now();
    const QStringList files = scan_id3_folder(dir);
    list.replace(files);
    load.scan_ms = ms_since(start);
    const TagCache::KeptFirst kept = tags.prefetch_kept(files);
    durations.seed(kept.durations);
    load.prefetch_ms = ms_since(start) - load.scan_ms;
    load.shown = rebuild(list, tags, durations);
    load.ms = ms_since(start);
    load.unread = kept.unread.size();
    if (!kept.unread.isEmpty()) {
        durations.seed(tags.adopt(TagCache::read_through_index(kept.unread, default_index_readers())));
        load.shown = rebuild(list, tags, durations);
    }
    load.updated_ms = ms_since(start);
    return load;
}

double file_info(const QString& dir, std::size_t& checksum)
{
    TagCache tags({}, true);
    const QStringList files = scan_id3_folder(dir);
    tags.prefetch(files);
    InfoTable table;
    const auto start = Clock::now();
    table.refresh(files, tags.source(), thread_index());
    const double ms = ms_since(start);
    checksum += table.rows().size();
    return ms;
}

double run_cli(const QString& cli, const QStringList& args, QString* out)
{
    QProcess p;
    const auto start = Clock::now();
    p.start(cli, args);
    p.waitForFinished(-1);
    const double ms = ms_since(start);
    *out = QString::fromUtf8(p.readAllStandardOutput());
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const bool keep = args.removeAll(QStringLiteral("--keep")) > 0;
    QString reopen_cache;
    if (const qsizetype at = args.indexOf(QStringLiteral("--reopen")); at >= 0 && at + 1 < args.size()) {
        reopen_cache = args.at(at + 1);
        args.remove(at, 2);
    }
    int rounds = 2;
    if (const qsizetype at = args.indexOf(QStringLiteral("--rounds")); at >= 0 && at + 1 < args.size()) {
        rounds = args.at(at + 1).toInt();
        args.remove(at, 2);
    }
    const int count = args.value(0, QStringLiteral("50000")).toInt();
    const QString base = args.value(1, QDir::tempPath());
    const int changed = args.value(2, QStringLiteral("500")).toInt();

    // A fresh index in a cache folder of its own, for this process and the
    // command lines it starts.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(reopen_cache.isEmpty() ? cache.path() : reopen_cache));
    QCoreApplication app(argc, argv);

    QTemporaryDir scratch(base + QStringLiteral("/selvane-index-XXXXXX"));
    const QString dir = keep ? base : scratch.path();
    const QStringList paths = keep ? bench::kept_files(dir, count) : bench::make_files(dir, count);
    if (paths.size() != count) {
        std::fprintf(stderr, "could not write the files\n");
        return 1;
    }
    std::size_t checksum = 0;
    std::printf("%d files in %s; index in %s\n", count, qPrintable(dir), qPrintable(default_index_file()));

    if (!reopen_cache.isEmpty()) {
        // The window has its texts at hand before any folder is opened.
        _(QStringLiteral("stats_all_filled"));
        const auto opening = Clock::now();
        thread_index();
        std::printf("index opened: %.0f ms\n", ms_since(opening));
        for (int round = 0; round < rounds; ++round) {
            const Load load = open_folder(dir);
            std::printf("open: %.0f ms (listed %.0f, tag cache %.0f, list %.0f), %lld files then read\n", load.ms,
                        load.scan_ms, load.prefetch_ms, load.ms - load.scan_ms - load.prefetch_ms,
                        static_cast<long long>(load.unread));
        }
        return 0;
    }
    const Load first = open_folder(dir);
    std::printf("1. first load (index empty):          %8.0f ms listed, %lld files read, all rows right at %.0f ms\n",
                first.ms, static_cast<long long>(first.unread), first.updated_ms);
    const Load again = open_folder(dir);
    std::printf("2. reopen, nothing changed:           %8.0f ms, %lld files read  (target < 1000 ms)\n", again.ms,
                static_cast<long long>(again.unread));
    if (again.shown.rows != first.shown.rows || again.shown.colours != first.shown.colours ||
        again.shown.stats != first.shown.stats)
        std::printf("   !! the reopened list differs from the first\n");
    std::printf("   of which: folder listed %.0f ms, tag cache through the index %.0f ms, list built %.0f ms\n",
                again.scan_ms, again.prefetch_ms, again.ms - again.scan_ms - again.prefetch_ms);
    std::printf("   statistics: %s\n", qPrintable(again.shown.stats));
    std::printf("3. File Info, first (audio cells read): %6.0f ms\n", file_info(dir, checksum));
    std::printf("   File Info again:                   %8.0f ms  (target < 1000 ms)\n", file_info(dir, checksum));

    // Another program rewrites some files; this process's saves would update
    // their entries, so the after-save hook stays unset here.
    for (int i = 0; i < changed && i < paths.size(); ++i) {
        TagRecord record = read_tags(paths.at(i * (paths.size() / changed)));
        record.insert(QStringLiteral("genre"), QStringLiteral("Changed %1").arg(i));
        write_tags(paths.at(i * (paths.size() / changed)), record, read_cover(paths.at(i * (paths.size() / changed))));
    }
    const Load after = open_folder(dir);
    std::printf("4. reopen after %d changed:          %8.0f ms listed, %lld files read, all rows right at %.0f ms"
                "  (target < 2000 ms)\n",
                changed, after.ms, static_cast<long long>(after.unread), after.updated_ms);
    std::printf("   File Info after them:              %8.0f ms\n", file_info(dir, checksum));

    auto start = Clock::now();
    for (const QString& p : paths) {
        const QByteArray name = QFile::encodeName(p);
        const TagLib::FileRef ref(name.constData(), false);
        if (!ref.isNull() && ref.tag())
            checksum += ref.tag()->title().size();
    }
    std::printf("5. TagLib FileRef, the same tags:     %8.0f ms\n", ms_since(start));

    const QString cli =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../../src/cli/selvane-cli"));
    QString out;
    const double find_ms = run_cli(cli, {QStringLiteral("find"), QStringLiteral("--missing"), QStringLiteral("key"), dir}, &out);
    std::printf("6. selvane-cli find --missing key:    %8.0f ms, %lld paths  (target < 500 ms)\n", find_ms,
                static_cast<long long>(out.count(QLatin1Char('\n'))));
    const double scan_ms = run_cli(cli, {QStringLiteral("scan"), dir}, &out);
    std::printf("   selvane-cli scan, nothing changed: %8.0f ms: %s", scan_ms, qPrintable(out.section(QLatin1Char('\n'), -2)));
    std::printf("\n");

    qint64 bytes = 0;
    for (const QString& suffix : {QString(), QStringLiteral("-wal")})
        bytes += QFileInfo(default_index_file() + suffix).size();
    std::printf("7. index size: %.1f MB, %.1f MB per 10,000 files\n", bytes / 1048576.0,
                bytes / 1048576.0 * 10000.0 / count);
    std::printf("(checksum %zu)\n", checksum);
    return 0;
}
