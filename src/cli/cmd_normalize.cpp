/*
 * Writes loudness-normalised copies of the given files into one destination folder. The command
 * settles options, sources and destination in that order, then hands run_job the header, a footer
 * builder, the work for one file and the rule for its output path. Failures inside the job come
 * back as its status, while sources skipped beforehand are tracked separately and merged in at the
 * end.
 */
#include "cli/audio_jobs.h"

#include "audio/normalize.h"
#include "audio/source_scan.h"
#include "i18n/catalogue.h"

namespace selvane::cli {

namespace {

int run_normalize(const QStringList& args, Io& io)
{
    const ParsedArgs parsed =
        parse_args(args, {QStringLiteral("--out"), QStringLiteral("--target"), QStringLiteral("--ceiling")});
    if (!parsed.options.contains(QStringLiteral("--out")))
        throw UsageError(QStringLiteral("--out DIR is required"));
    // Read before the destination is prepared, so a level that is refused with an exception leaves
    // no new folder behind.
    const Levels levels = level_options(parsed);
    const double tl = levels.target;
    const double mp = levels.ceiling;
    bool skipped = false;
    const QStringList files = expand_sources(parsed.paths, scan_norm_folder, io, &skipped);
    const QString dst = prepare_destination(parsed.options.value(QStringLiteral("--out")), io);
    // An empty string is the failure signal of prepare_destination; stopping here keeps it from
    // being used as an output folder.
    if (dst.isEmpty())
        return kExitItemFailed;
    const auto n = files.size();
    const int status = run_job(
        io, files,
        _(QStringLiteral("log_norm_header"),
          {{QStringLiteral("n"), n}, {QStringLiteral("tl"), tl}, {QStringLiteral("mp"), mp}}),
        [n, &dst](int failed) {
            // The count shown is that of the successes: with 5 files and 1 failure the text gets n
            // = 4, while job_footer receives the 1.
            return job_footer(
                _(QStringLiteral("log_norm_footer"), {{QStringLiteral("n"), n - failed}, {QStringLiteral("dst"), dst}}),
                failed);
        },
        [&](const QString& file, const LogSink& log) { return normalize_audio(file, dst, log, tl, mp); },
        [&](const QString& file) { return normalize_output_path(file, dst); });
    // A skipped source fails the command even when every file that did run succeeded.
    return skipped ? kExitItemFailed : status;
}

const Registrar reg{{
    QStringLiteral("normalize"),
    QStringLiteral("normalize --out DIR [--target LUFS] [--ceiling DB] PATH..."),
    QStringLiteral("Write loudness-normalised copies of audio files, with their tags and cover, into DIR, under "
                   "their own names."),
    QStringLiteral("  --out DIR      destination folder, created when missing; a file of the same name there\n"
                   "                 is replaced (also a source file, when DIR is its folder: the copies then\n"
                   "                 replace the originals)\n"
                   "  --target LUFS  target loudness from -70 to 0 (default -14.0); a decimal comma is accepted\n"
                   "                 (-14,5)\n"
                   "  --ceiling DB   ceiling for the sample peak in dBFS, from -30 to 0 (default -1.0)\n"
                   "  PATH           an audio file, or a folder: its files ending in .aac .aif .aiff .flac\n"
                   "                 .m4a .mp3 .ogg .opus .wav (not its subfolders)\n"
                   "WAV, AIFF and FLAC are written as 16-bit PCM in-process; other formats are decoded and\n"
                   "re-encoded at their bitrate with ffmpeg. Exit status 1 when any file failed."),
    run_normalize,
}};

} // namespace

} // namespace selvane::cli
