// The tag editor's file list on a large folder, without the widgets: what the
// window computes when a folder is loaded and at every filter keystroke.
//
//   bench_file_list [--keys] [--keep] [FILES] [DIR]
//                                      (defaults: 10000, the temp folder)
//
// Writes FILES small MP3 files (a few silent MPEG frames, tagged through
// save_tags with DJ-style names) into a fresh folder below DIR, then measures
//   1. the load: scan, shown list, row texts with durations, colours and the
//      statistics line with a cold tag cache and a warm page cache, against
//      reading the same files' tags with TagLib's FileRef alone;
//   2. one filter keystroke with a warm cache, through one rebuild view as
//      the page asks for it: the filtered and sorted list, rows, colours and
//      statistics, as the median over a typing sequence (wall clock and this
//      thread's processor time); then split up, with the status calls alone
//      as the floor of looking at every file, and checked against reading
//      every file.
//
// --keep writes the files into DIR itself and leaves them there; a later run
// with --keep and the same DIR and FILES uses them again instead of spending
// minutes on writing. --keys measures only the keystrokes.

#include "collection.h"
#include "editor/logic/file_list.h"
#include "editor/logic/loaded_list.h"
#include "editor/logic/tag_cache.h"
#include "tags/general_reader.h"
#include "tags/tag_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <time.h>
#endif

using namespace selvane;
using selvane::bench::kept_files;
using selvane::bench::ms_since;
using selvane::bench::rebuild;
using selvane::bench::Shown;
using selvane::bench::make_files;

namespace {

using Clock = std::chrono::steady_clock;

// The processor time this thread has used, in milliseconds: on a machine
// shared with other work it tells the keystroke's own cost from the waiting.
double cpu_ms()
{
#if defined(Q_OS_UNIX)
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
#else
    return 0;
#endif
}

// TagLib reading the fields the list uses: the basic tag plus its property
// map, optionally with the audio properties for the duration.
std::size_t read_with_taglib(const QString& path, bool audio)
{
    const QByteArray name = QFile::encodeName(path);
    const TagLib::FileRef ref(name.constData(), audio);
    if (ref.isNull() || !ref.tag())
        return 0;
    const TagLib::Tag* tag = ref.tag();
    std::size_t n = tag->title().size() + tag->artist().size() + tag->album().size() + tag->genre().size() +
                    tag->comment().size() + tag->year() + tag->track();
    const TagLib::PropertyMap map = ref.file()->properties();
    for (const char* key : {"ALBUMARTIST", "BPM", "INITIALKEY", "LABEL", "COMPOSER", "ENERGY"}) {
        const auto it = map.find(key);
        if (it != map.end() && !it->second.isEmpty())
            n += it->second.front().size();
    }
    if (audio && ref.audioProperties())
        n += std::size_t(ref.audioProperties()->lengthInMilliseconds());
    return n;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 1. The load with a cold tag cache, as the window does for a new folder,
// against TagLib reading the same files.
void measure_load(const QString& dir, const QStringList& paths, std::size_t& checksum)
{
    const auto count = paths.size();
    Clock::time_point start;
    std::vector<double> loads;
    Shown shown;
    for (int round = 0; round < 3; ++round) {
        TagCache tags;
        DurationCache durations;
        LoadedList list;
        list.set_sort(SortOption::NameAsc);
        start = Clock::now();
        const QStringList files = scan_id3_folder(dir);
        const SourceSummary summary = source_summary(files);
        list.replace(files);
        shown = rebuild(list, tags, durations);
        loads.push_back(ms_since(start));
        checksum += std::size_t(summary.text.size()) + std::size_t(tags.reads());
    }
    std::vector<double> taglib_tags;
    std::vector<double> taglib_audio;
    for (int round = 0; round < 3; ++round) {
        start = Clock::now();
        for (const QString& p : paths)
            checksum += read_with_taglib(p, false);
        taglib_tags.push_back(ms_since(start));
        start = Clock::now();
        for (const QString& p : paths)
            checksum += read_with_taglib(p, true);
        taglib_audio.push_back(ms_since(start));
    }
    const QString complete = row_colour_name(RowColour::Complete);
    const QString partial = row_colour_name(RowColour::Partial);
    const QString missing = row_colour_name(RowColour::Missing);
    // Where the load's time goes: the two readers it calls once per file.
    std::vector<double> own_tags;
    std::vector<double> own_durations;
    for (int round = 0; round < 3; ++round) {
        start = Clock::now();
        for (const QString& p : paths)
            checksum += std::size_t(read_tags(p).size());
        own_tags.push_back(ms_since(start));
        start = Clock::now();
        for (const QString& p : paths)
            checksum += std::size_t(_get_duration(p).size());
        own_durations.push_back(ms_since(start));
    }
    std::printf("\n1. load (scan, list, rows with durations, colours, statistics; cold tag cache, warm page cache),"
                " median of 3\n");
    std::printf("   Selvane list logic:              %8.0f ms  (%.0f us/file)\n", median(loads),
                1000 * median(loads) / count);
    std::printf("   TagLib FileRef, tags only:       %8.0f ms\n", median(taglib_tags));
    std::printf("   TagLib FileRef, tags + duration: %8.0f ms\n", median(taglib_audio));
    std::printf("   of which alone: read_tags %.0f ms, _get_duration %.0f ms\n", median(own_tags),
                median(own_durations));
    std::printf("   rows %lld (%lld %s, %lld %s, %lld %s)\n   statistics: %s\n",
                static_cast<long long>(shown.rows.size()), static_cast<long long>(shown.colours.count(complete)),
                qPrintable(complete), static_cast<long long>(shown.colours.count(partial)), qPrintable(partial),
                static_cast<long long>(shown.colours.count(missing)), qPrintable(missing), qPrintable(shown.stats));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool keys_only = args.removeAll(QStringLiteral("--keys")) > 0;
    const bool keep = args.removeAll(QStringLiteral("--keep")) > 0;
    const int count = args.size() > 0 ? args.at(0).toInt() : 10000;
    if (count <= 0 || (keep && args.size() < 2)) {
        std::fprintf(stderr, "usage: bench_file_list [--keys] [--keep] [FILES] [DIR]   (--keep needs DIR)\n");
        return 2;
    }
    std::optional<QTemporaryDir> tmp;
    QString dir;
    if (keep) {
        dir = args.at(1);
    } else {
        tmp.emplace((args.size() > 1 ? args.at(1) : QDir::tempPath()) + QStringLiteral("/selvane-list-XXXXXX"));
        if (!tmp->isValid()) {
            std::fprintf(stderr, "cannot create the folder\n");
            return 1;
        }
        dir = tmp->path();
    }
    auto start = Clock::now();
    const QStringList paths = keep ? kept_files(dir, count) : make_files(dir, count);
    if (paths.size() != count) {
        std::fprintf(stderr, "cannot create the files\n");
        return 1;
    }
    std::printf("files: %d in %s (ready in %.1f s)\n", count, qPrintable(dir), ms_since(start) / 1000);

    // The files were just written, so the page cache is warm; one TagLib pass
    // first so that both contenders find the same state.
    std::size_t checksum = 0;
    for (const QString& p : paths)
        checksum += read_with_taglib(p, false);

    if (!keys_only)
        measure_load(dir, paths, checksum);

    // 2. Filter keystrokes on the loaded list with a warm cache, sorted by BPM
    // (a tag sort, the costlier kind): typing, a correction, a new word,
    // Cyrillic, clearing.
    TagCache tags;
    DurationCache durations;
    LoadedList list;
    Shown shown;
    list.replace(scan_id3_folder(dir));
    list.set_sort(SortOption::BpmDesc);
    rebuild(list, tags, durations);
    const long long reads_before = tags.reads();
    const QStringList typed = {"t",   "te",  "tec", "tech", "techn", "techno", "techno ", "techno", "techn",
                               "tech", "ni", "nig", "nigh", "night", "в",      "во",      "вол",    "волн",
                               "волна", ""};
    std::vector<double> keys;
    std::vector<double> keys_cpu;
    std::vector<double> phase_ms[3];
    for (const QString& text : typed) {
        double phases[3] = {};
        start = Clock::now();
        const double cpu_start = cpu_ms();
        list.set_filter(text);
        shown = rebuild(list, tags, durations, phases);
        keys.push_back(ms_since(start));
        keys_cpu.push_back(cpu_ms() - cpu_start);
        for (int i = 0; i < 3; ++i)
            phase_ms[i].push_back(phases[i]);
        checksum += std::size_t(shown.rows.size());
    }
    std::printf("\n2. filter keystroke (warm cache, BPM descending; filter, sort, rows, colours, statistics),"
                " %lld keystrokes\n",
                static_cast<long long>(typed.size()));
    std::printf("   median %.1f ms, min %.1f ms, max %.1f ms (processor time median %.1f ms); tag reads during"
                " typing: %lld\n",
                median(keys), *std::min_element(keys.begin(), keys.end()), *std::max_element(keys.begin(), keys.end()),
                median(keys_cpu), tags.reads() - reads_before);
    std::printf("   medians of the parts: filter and sort %.1f ms, rows and colours %.1f ms, statistics %.1f ms\n",
                median(phase_ms[0]), median(phase_ms[1]), median(phase_ms[2]));

    // Filter and sort split up, over the same typing: a new rebuild view and
    // one ask per file (the freshness check of every file), then the filter
    // and the BPM sort through that view, whose records are now at hand.
    std::vector<double> views;
    std::vector<double> filters;
    std::vector<double> sorts;
    std::vector<double> status_calls;
    std::vector<QByteArray> local_paths;
    for (const QString& p : list.files())
        local_paths.push_back(QFile::encodeName(p));
    for (const QString& text : typed) {
        // The floor of a view that looks at every file: the status calls alone.
        start = Clock::now();
#if defined(Q_OS_UNIX)
        for (const QByteArray& p : local_paths) {
            struct stat st {};
            checksum += ::stat(p.constData(), &st) == 0 ? std::size_t(st.st_size) : 0;
        }
#endif
        status_calls.push_back(ms_since(start));
        start = Clock::now();
        const TagCache::RebuildView view = tags.rebuild_view();
        for (const QString& p : list.files())
            checksum += std::size_t(view.tags(p).size());
        views.push_back(ms_since(start));
        start = Clock::now();
        const QStringList passed = filter_files(list.files(), text, view.tags, view.search);
        filters.push_back(ms_since(start));
        start = Clock::now();
        checksum += std::size_t(sort_files(passed, SortOption::BpmDesc, view.tags).size());
        sorts.push_back(ms_since(start));
    }
    std::printf("   filter and sort split up (medians): every file through a new rebuild view %.1f ms (the status"
                " calls alone %.1f ms), then filter %.1f ms, BPM sort %.1f ms\n",
                median(views), median(status_calls), median(filters), median(sorts));

    // The cached list is the one reading every file's tags gives.
    bool same = true;
    for (const QString& text : {QStringLiteral("techno "), QString::fromUtf8("волна"), QStringLiteral("night")}) {
        list.set_filter(text);
        shown = rebuild(list, tags, durations);
        same = same && list.shown() == shown_files(list.files(), text, SortOption::BpmDesc, read_tags) &&
               shown.stats == stats_text(list.files(), read_tags);
    }
    std::printf("   shown lists and statistics as with reading every file: %s\n", same ? "yes" : "NO");
    std::printf("(checksum %zu)\n", checksum);
    return 0;
}
