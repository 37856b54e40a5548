#include "cli/audio_jobs.h"

#include "audio/normalize.h"
#include "audio/source_scan.h"
#include "i18n/catalogue.h"

namespace selvane::cli {

namespace {

int run_analyse(const QStringList& args, Io& io)
{
    const ParsedArgs parsed = parse_args(args, {QStringLiteral("--target"), QStringLiteral("--ceiling")});
    const Levels levels = level_options(parsed);
    const double tl = levels.target;
    const double mp = levels.ceiling;
    bool skipped = false;
    const QStringList files = expand_sources(parsed.paths, scan_norm_folder, io, &skipped);
    const auto n = files.size();
    const int status = run_job(
        io, files,
        _(QStringLiteral("log_analyse_header"),
          {{QStringLiteral("n"), n}, {QStringLiteral("tl"), tl}, {QStringLiteral("mp"), mp}}),
        [n](int failed) {
            return job_footer(_(QStringLiteral("log_analyse_footer"), {{QStringLiteral("n"), n - failed}}), failed);
        },
        [&](const QString& file, const LogSink& log) { return analyse_lufs(file, log, tl, mp); });
    return skipped ? kExitItemFailed : status;
}

const Registrar reg{{
    QStringLiteral("analyse"),
    QStringLiteral("analyse [--target LUFS] [--ceiling DB] PATH..."),
    QStringLiteral("Measure the integrated loudness and sample peak of audio files and show what normalising would "
                   "do; writes nothing."),
    QStringLiteral("  --target LUFS  target loudness from -70 to 0 (default -14.0); a decimal comma is accepted\n"
                   "                 (-14,5)\n"
                   "  --ceiling DB   ceiling for the sample peak in dBFS, from -30 to 0 (default -1.0)\n"
                   "  PATH           an audio file, or a folder: its files ending in .aac .aif .aiff .flac\n"
                   "                 .m4a .mp3 .ogg .opus .wav (not its subfolders)\n"
                   "WAV files are read directly; every other format needs ffmpeg.\n"
                   "Exit status 1 when any file failed."),
    run_analyse,
}};

} // namespace

} // namespace selvane::cli
