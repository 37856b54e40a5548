/*
 * Writes tempo, key and ReplayGain into files in a single job. Options become AnalysisPrefs, paths
 * become a file list, and prepare_operation combines the prefs with a shared tally into the work
 * that run_file_job applies. The summary and the exit status are read from that tally afterwards.
 */
#include "cli/audio_jobs.h"

#include "audio/tools.h"
#include "editor/logic/prepare.h"
#include "i18n/catalogue.h"

#include <memory>

namespace selvane::cli {

namespace {

int run_prepare(const QStringList& args, Io& io)
{
    const ParsedArgs parsed = parse_args(args, ANALYSIS_OPTIONS());
    if (parsed.paths.isEmpty())
        throw UsageError(QStringLiteral("needs at least one PATH"));
    // Evaluated before editor_files, so an option value refused with an exception ends the command
    // before missing paths are named.
    const AnalysisPrefs prefs = analysis_options(parsed);
    bool missing = false;
    const QStringList files = editor_files(parsed.paths, io, &missing);
    const int status = missing ? kExitItemFailed : kExitOk;
    // With nothing to do, neither header nor summary is printed. An empty folder alone ends with
    // kExitOk, a missing path alone with kExitItemFailed.
    if (files.isEmpty())
        return status;
    const LogSink log = [&io](const QString& text) {
        io.out << text;
        io.out.flush();
    };
    // Shared between the operation, which is given the pointer, and this function, which reads the
    // counts after the job.
    const auto tally = std::make_shared<WriteTally>();
    log(_(QStringLiteral("log_prep_header"), {{QStringLiteral("n"), files.size()}}));
    run_file_job(files, prepare_operation(tally, FFMPEG(), prefs), log);
    // Relies on run_file_job having finished its files when it returns; an earlier read would give
    // incomplete counts.
    log(prepare_summary(*tally));
    // Taking the larger value keeps an earlier failure: a missing path followed by 0 errors still
    // yields kExitItemFailed.
    return std::max(status, tally->errors() > 0 ? kExitItemFailed : kExitOk);
}

const Registrar reg{{
    QStringLiteral("prepare"),
    QStringLiteral("prepare [--key-notation NOTATION] [--tempo-range LOW-HIGH] PATH..."),
    QStringLiteral("Write tempo, key and ReplayGain into audio files, decoding each file once."),
    QStringLiteral("Does what `bpm-key --write` and `replaygain` do one after the other, with the same\n"
                   "values, but reads each file once and saves its tag once: the tempo and key are\n"
                   "estimated from the first 90 seconds of the decode, the ReplayGain gain and peak from\n"
                   "all of it. Files libsndfile opens (WAV, AIFF, FLAC, MP3, Ogg) are decoded in-process;\n"
                   "any other is decoded by ffmpeg and gets no tempo or key. Only MP3 and WAV files can\n"
                   "be written; cover and other fields are kept. Digital silence is not written.\n"
                   "Prints a header, one line per file (\"✓ a.mp3  (BPM 128, Tonart Am) | -4.23 dB | Peak\n"
                   "0.9886\" in German) and a summary; files are prepared side by side.\n"
                   "  --key-notation NOTATION  musical, camelot or openkey, as for bpm-key\n"
                   "  --tempo-range LOW-HIGH  80-160, 70-140, 88-175 or 100-200, as for bpm-key\n"
                   "  PATH  an audio file, or a folder: its audio files as the tag editor loads them\n"
                   "Without the options the choices stored in ~/.selvane_config.json apply.\n"
                   "Exit status 1 when a PATH does not exist or a file failed."),
    run_prepare,
}};

} // namespace

} // namespace selvane::cli
