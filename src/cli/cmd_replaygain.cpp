/*
 * Measures files and writes ReplayGain values into their tags through one file job. Names that
 * id3_sources skips are reported before the log starts, and the rest go to run_file_job with an
 * operation that shares a tally with this function. Header, progress and summary use the same
 * flushing sink.
 */
#include "cli/audio_jobs.h"

#include "audio/tools.h"
#include "editor/logic/file_list.h"
#include "editor/logic/replaygain.h"
#include "i18n/catalogue.h"

#include <memory>

namespace selvane::cli {

namespace {

int run_replaygain(const QStringList& args, Io& io)
{
    const ParsedArgs parsed = parse_args(args, {});
    QStringList skipped;
    const QStringList files = id3_sources(parsed.paths, &skipped);
    report_skipped(skipped, io);
    const LogSink log = [&io](const QString& text) {
        io.out << text;
        io.out.flush();
    };
    const auto tally = std::make_shared<WriteTally>();
    // Counts the files handed to the job, not the skipped names, so it can be lower than the
    // number of files in a folder.
    log(_(QStringLiteral("log_rg_header"), {{QStringLiteral("n"), files.size()}}));
    run_file_job(files, replaygain_operation(tally, FFMPEG()), log);
    log(replaygain_summary(*tally));
    // Skipped names are not part of the tally, so they are tested separately: 0 errors with one
    // skipped name still gives kExitItemFailed.
    return tally->errors() > 0 || !skipped.isEmpty() ? kExitItemFailed : kExitOk;
}

const Registrar reg{{
    QStringLiteral("replaygain"),
    QStringLiteral("replaygain PATH..."),
    QStringLiteral("Write ReplayGain track gain and peak into the tags of audio files."),
    QStringLiteral("The gain is -18 LUFS minus the file's integrated loudness (BS.1770), written as e.g.\n"
                   "\"-4.00 dB\"; the peak is the largest absolute sample of the same decoded pass, written\n"
                   "with six decimals (above 1.000000 where the decoded audio overshoots). Files libsndfile\n"
                   "opens (WAV, AIFF, FLAC, MP3, Ogg) are read in-process; every other file is decoded by\n"
                   "ffmpeg as 32-bit floats and fails without ffmpeg. Cover and other fields are kept; only MP3 and WAV files can be written.\n"
                   "Digital silence has no gain and is not written.\n"
                   "Prints the tag editor's log: a header, one line per file and a summary.\n"
                   "  PATH  an audio file, or a folder: its audio files as the tag editor loads them\n"
                   "Exit status 1 when any file failed."),
    run_replaygain,
}};

} // namespace

} // namespace selvane::cli
