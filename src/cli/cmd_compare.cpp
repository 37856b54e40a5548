#include "cli/audio_jobs.h"

#include "editor/logic/file_list.h"
#include "editor/logic/platform_compare.h"
#include "i18n/catalogue.h"

#include <memory>

namespace selvane::cli {

namespace {

int run_compare(const QStringList& args, Io& io)
{
    const ParsedArgs parsed = parse_args(args, {});
    QStringList skipped;
    const QStringList files = id3_sources(parsed.paths, &skipped);
    report_skipped(skipped, io);
    const LogSink log = [&io](const QString& text) {
        io.out << text;
        io.out.flush();
    };
    const auto results = std::make_shared<CompareResults>();
    log(_(QStringLiteral("log_lufs_compare_header")));
    const int failed = run_file_job(files, compare_operation(results), log);

    // The comparison table, as the window's dialog shows it.
    QStringList heading{_(QStringLiteral("lufs_col_filename")), _(QStringLiteral("lufs_col_actual"))};
    for (const Platform& p : PLATFORMS)
        heading << platform_heading(p);
    io.out << "\n" << tsv_line(heading) << "\n";
    for (const CompareRow& row : compare_rows(files, *results))
        io.out << tsv_line(QStringList{row.name, row.loudness_text} + row.cells) << "\n";
    return failed > 0 || !skipped.isEmpty() ? kExitItemFailed : kExitOk;
}

const Registrar reg{{
    QStringLiteral("compare"),
    QStringLiteral("compare PATH..."),
    QStringLiteral("Compare the loudness of audio files with the targets of six streaming platforms."),
    QStringLiteral("Prints the tag editor's log (one line per file with its integrated loudness), then the\n"
                   "table of the comparison: a header line and one tab-separated row per file with the\n"
                   "file name, its loudness and, per platform, \"✓\" (within -2 to +1 dB of the target),\n"
                   "\"↑ X dB\" (too quiet) or \"↓ X dB\" (too loud); \"—\" for a file that could not be\n"
                   "measured. Files are read through libsndfile; nothing is written.\n"
                   "  PATH  an audio file, or a folder: its audio files as the tag editor loads them\n"
                   "Exit status 1 when any file could not be measured."),
    run_compare,
}};

} // namespace

} // namespace selvane::cli
