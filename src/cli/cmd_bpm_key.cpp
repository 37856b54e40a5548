#include "cli/cli.h"

#include "cli/audio_jobs.h"

#include "audio/analysis_prefs.h"
#include "editor/logic/analyse_all.h"
#include "i18n/catalogue.h"

#include <QFileInfo>

#include <memory>

namespace selvane::cli {

namespace {

// Writes tempo and key into the files with the tag editor's "analyse all":
// the same header, lines and summary as the window's log.
int write_bpm_key(const QStringList& files, const AnalysisPrefs& prefs, Io& io)
{
    const LogSink log = [&io](const QString& text) {
        io.out << text;
        io.out.flush();
    };
    const auto tally = std::make_shared<WriteTally>();
    log(_(QStringLiteral("log_bpm_header"), {{QStringLiteral("n"), files.size()}}));
    run_file_job(files, analyse_all_operation(tally, prefs), log);
    log(analyse_all_summary(*tally) + QLatin1Char('\n'));
    return tally->errors() > 0 ? kExitItemFailed : kExitOk;
}

int run_bpm_key(const QStringList& args, Io& io)
{
    QStringList rest = args;
    const bool write = rest.removeAll(QStringLiteral("--write")) > 0;
    if (rest.isEmpty())
        throw UsageError(QStringLiteral("needs at least one PATH"));
    const ParsedArgs parsed = parse_args(rest, ANALYSIS_OPTIONS());
    const AnalysisPrefs prefs = analysis_options(parsed);
    // A folder stands for its audio files, as the tag editor loads them.
    bool missing = false;
    const QStringList files = editor_files(parsed.paths, io, &missing);
    const int status = missing ? kExitItemFailed : kExitOk;
    if (write)
        return files.isEmpty() ? status : std::max(status, write_bpm_key(files, prefs, io));
    for (const QString& path : std::as_const(files)) {
        const TempoAndKey estimate = analyse_tempo_and_key(path, prefs);
        const auto key = MusicalKey::parse(estimate.key);
        io.out << tsv_line({path, estimate.bpm, estimate.key, key ? key->to_camelot() : QString()}) << '\n';
        io.out.flush();
    }
    return status;
}

const Registrar reg{{
    QStringLiteral("bpm-key"),
    QStringLiteral("bpm-key [--write] [--key-notation NOTATION] [--tempo-range LOW-HIGH] PATH..."),
    QStringLiteral("Estimate tempo and key of audio files from their first 90 seconds."),
    QStringLiteral("Prints one tab-separated line per file: the path, the tempo in whole BPM, the key in the\n"
                   "chosen notation and its Camelot code. A field is empty when there is no estimate, which\n"
                   "is not a failure. Files are read through libsndfile. A folder stands for its audio\n"
                   "files, as the tag editor loads them.\n"
                   "  --key-notation NOTATION  how keys are written: musical (\"Am\", \"C#\"; sharp\n"
                   "           spellings, \"m\" for minor), camelot (\"8A\") or openkey (\"1m\")\n"
                   "  --tempo-range LOW-HIGH  the range tempos are folded into: 80-160, 70-140, 88-175 or\n"
                   "           100-200; a tempo that shows inside it stays, one below it is doubled,\n"
                   "           one above it halved\n"
                   "  --write  write the tempo and key found into each file's tags instead (MP3 and WAV;\n"
                   "           cover and other fields kept), printing the tag editor's log: a header, one\n"
                   "           line per file and a summary. A file without any estimate is left alone.\n"
                   "Without --key-notation or --tempo-range the choice stored in ~/.selvane_config.json\n"
                   "applies (the window's Batch & Export page sets it; musical and 80-160 by default).\n"
                   "Exit status 1 when a PATH does not exist, or with --write when a file could not be\n"
                   "written."),
    run_bpm_key,
}};

} // namespace

} // namespace selvane::cli
