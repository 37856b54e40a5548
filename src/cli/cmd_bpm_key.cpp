#include "cli/cli.h"

#include "cli/audio_jobs.h"

#include "audio/tempo_key.h"
#include "editor/logic/analyse_all.h"
#include "i18n/catalogue.h"

#include <QFileInfo>

#include <memory>

namespace selvane::cli {

namespace {

// Writes tempo and key into the files with the tag editor's "analyse all":
// the same header, lines and summary as the window's log.
int write_bpm_key(const QStringList& files, Io& io)
{
    const LogSink log = [&io](const QString& text) {
        io.out << text;
        io.out.flush();
    };
    const auto tally = std::make_shared<WriteTally>();
    log(_(QStringLiteral("log_bpm_header"), {{QStringLiteral("n"), files.size()}}));
    run_file_job(files, analyse_all_operation(tally), log);
    log(analyse_all_summary(*tally) + QLatin1Char('\n'));
    return tally->errors() > 0 ? kExitItemFailed : kExitOk;
}

int run_bpm_key(const QStringList& args, Io& io)
{
    QStringList paths = args;
    const bool write = !paths.isEmpty() && paths.first() == QStringLiteral("--write");
    if (write)
        paths.removeFirst();
    for (const QString& p : std::as_const(paths))
        if (p.startsWith(QStringLiteral("--")))
            throw UsageError(QStringLiteral("unknown option '%1'").arg(p));
    if (paths.isEmpty())
        throw UsageError(QStringLiteral("needs at least one PATH"));
    // A folder stands for its audio files, as the tag editor loads them.
    bool missing = false;
    const QStringList files = editor_files(paths, io, &missing);
    const int status = missing ? kExitItemFailed : kExitOk;
    if (write)
        return files.isEmpty() ? status : std::max(status, write_bpm_key(files, io));
    for (const QString& path : std::as_const(files)) {
        const TempoAndKey estimate = detect_bpm_and_key(path);
        io.out << tsv_line({path, estimate.bpm, estimate.key, camelot_code(estimate.key)}) << '\n';
        io.out.flush();
    }
    return status;
}

const Registrar reg{{
    QStringLiteral("bpm-key"),
    QStringLiteral("bpm-key [--write] PATH..."),
    QStringLiteral("Estimate tempo and key of audio files from their first 90 seconds."),
    QStringLiteral("Prints one tab-separated line per file: the path, the tempo in whole BPM, the key name\n"
                   "(sharp spellings, \"m\" for minor) and its Camelot code. A field is empty when there is\n"
                   "no estimate, which is not a failure. Files are read through libsndfile. A folder stands\n"
                   "for its audio files, as the tag editor loads them.\n"
                   "  --write  write the tempo and key found into each file's tags instead (MP3 and WAV;\n"
                   "           cover and other fields kept), printing the tag editor's log: a header, one\n"
                   "           line per file and a summary. A file without any estimate is left alone.\n"
                   "Exit status 1 when a PATH does not exist, or with --write when a file could not be\n"
                   "written."),
    run_bpm_key,
}};

} // namespace

} // namespace selvane::cli
