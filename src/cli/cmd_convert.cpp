#include "cli/audio_jobs.h"

#include "audio/convert.h"
#include "audio/source_scan.h"
#include "audio/tools.h"
#include "i18n/catalogue.h"

namespace selvane::cli {

namespace {

int run_convert(const QStringList& args, Io& io)
{
    const ParsedArgs parsed =
        parse_args(args, {QStringLiteral("--out"), QStringLiteral("--format"), QStringLiteral("--bitrate")});
    if (!parsed.options.contains(QStringLiteral("--out")))
        throw UsageError(QStringLiteral("--out DIR is required"));
    const QString fmt = parsed.options.value(QStringLiteral("--format")).toUpper();
    if (!CONV_FORMATS().contains(fmt))
        throw UsageError(QStringLiteral("--format must be one of %1").arg(CONV_FORMATS().join(QStringLiteral(", "))));
    bool ok = true;
    const QString bitrate_text = parsed.options.value(QStringLiteral("--bitrate"), QStringLiteral("320"));
    const int bitrate = bitrate_text.toInt(&ok);
    if (!ok || !BITRATES().contains(bitrate)) {
        QStringList choices;
        for (int b : BITRATES())
            choices << QString::number(b);
        throw UsageError(QStringLiteral("invalid value for --bitrate: '%1' (one of %2)")
                             .arg(bitrate_text, choices.join(QStringLiteral(", "))));
    }
    if (FFMPEG().isEmpty()) {
        io.err << _FFMPEG_HINT() << "\n";
        return kExitItemFailed;
    }
    bool skipped = false;
    const QStringList files = expand_sources(parsed.paths, scan_conv_folder, io, &skipped);
    const QString dst = prepare_destination(parsed.options.value(QStringLiteral("--out")), io);
    if (dst.isEmpty())
        return kExitItemFailed;
    const auto n = files.size();
    const int status = run_job(
        io, files,
        _(QStringLiteral("log_conv_header"),
          {{QStringLiteral("fmt"), fmt}, {QStringLiteral("info"), conv_info(fmt, bitrate)}, {QStringLiteral("n"), n}}),
        [n, &dst](int failed) {
            return job_footer(
                _(QStringLiteral("log_conv_footer"), {{QStringLiteral("n"), n - failed}, {QStringLiteral("dst"), dst}}),
                failed);
        },
        [&](const QString& file, const LogSink& log) { return convert_audio(file, dst, fmt, bitrate, log); },
        [&](const QString& file) { return convert_output_path(file, dst, fmt); });
    return skipped ? kExitItemFailed : status;
}

const Registrar reg{{
    QStringLiteral("convert"),
    QStringLiteral("convert --out DIR --format MP3|WAV|FLAC [--bitrate KBPS] PATH..."),
    QStringLiteral("Convert audio files with ffmpeg into MP3, WAV (16-bit PCM) or FLAC, under their own names with "
                   "the new extension, keeping their tags and cover."),
    QStringLiteral("  --out DIR           destination folder, created when missing; a file of the same name is\n"
                   "                      replaced (also a source file, when DIR is its folder and the format\n"
                   "                      its own)\n"
                   "  --format FMT        MP3, WAV or FLAC\n"
                   "  --bitrate KBPS      MP3 bitrate: 64, 96, 128, 192, 256 or 320 (default 320)\n"
                   "  PATH                an audio file, or a folder: its files ending in .mp3 .wav .flac .ogg\n"
                   "                      .m4a .aac .wma .aiff .opus (not its subfolders)\n"
                   "Needs ffmpeg. Exit status 1 when any file failed."),
    run_convert,
}};

} // namespace

} // namespace selvane::cli
