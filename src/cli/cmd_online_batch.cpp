/*
 * Provides two batch commands that work through files with the first online match: tag-all and
 * cover-all. Both parse their arguments with parse_batch, load the stored credentials, and pass a
 * BulkRun of callbacks to run_bulk, which returns a tally. The step callback does the work on a
 * file, the others report progress and pause. The exit status combines the tally's errors with the
 * missing flag set during parsing.
 */
#include "cli/audio_jobs.h"

#include "editor/logic/bulk_online.h"
#include "services/credentials.h"

namespace selvane::cli {

namespace {

// What both commands need from their arguments, with the source already resolved from its name.
struct BatchRequest {
    OnlineSource source = OnlineSource::MusicBrainz;
    QStringList files;
    // A PATH that does not exist: named on the error stream, never looked up.
    bool missing = false;
};

// The source name is checked before the paths are expanded, so an unknown name throws before a
// missing path is reported. Without --source the name is "musicbrainz".
BatchRequest parse_batch(const QStringList& args, Io& io)
{
    const ParsedArgs parsed = parse_args(args, {QStringLiteral("--source")});
    BatchRequest request;
    const QString name = parsed.options.value(QStringLiteral("--source"), QStringLiteral("musicbrainz"));
    const std::optional<OnlineSource> source = online_source(name);
    if (!source)
        throw UsageError(QStringLiteral("unknown source '%1' (musicbrainz, discogs or spotify)").arg(name));
    request.source = *source;
    request.files = editor_files(parsed.paths, io, &request.missing);
    return request;
}

// Builds the log function of both commands. It keeps a reference to io, so io has to outlive it.
// Text is written as it comes, without an added line end, and flushed each time so that progress
// shows during a run with pauses.
LogSink stdout_sink(Io& io)
{
    return [&io](const QString& text) {
        io.out << text;
        io.out.flush();
    };
}

// The stored credentials, as the window loads them at start.
void load_credentials()
{
    _discogs_load_token();
    _spotify_load_creds();
}

int run_tag_all(const QStringList& args, Io& io)
{
    const BatchRequest request = parse_batch(args, io);
    load_credentials();
    // Has to follow load_credentials, because before that call a stored connection has not been
    // loaded yet. Failing here means that no header is printed and no file is touched.
    if (!source_connected(request.source)) {
        io.err << "selvane-cli: tag-all: " << online_source_name(request.source)
               << " is not connected; run 'selvane-cli connect " << online_source_name(request.source).toLower()
               << "' first\n";
        return kExitItemFailed;
    }
    const LogSink log = stdout_sink(io);
    // An empty file list is not a special case: the header gets 0 and the summary still follows.
    log(tag_all_header(int(request.files.size())));
    BulkRun run;
    run.step = tag_all_file;
    // The window's line without its countdown: counter and name, then the result.
    run.started = [&](int i, int n, const QString& path) { log(tag_all_counter(i, n, path)); };
    // Only the result line of the step is used; counter and name were already written by the
    // started callback.
    run.finished = [&](int, int, const QString&, const BulkStep& step) { log(step.line); };
    run.pause = bulk_sleep;
    const BulkTally tally = run_bulk(request.files, request.source, run);
    // The line end is added here because the sink does not supply one.
    log(tag_all_summary(tally) + QLatin1Char('\n'));
    // The || is evaluated before the ?:, so either condition is enough: 0 errors with one missing
    // path still gives kExitItemFailed.
    return tally.errors > 0 || request.missing ? kExitItemFailed : kExitOk;
}

// Differs from run_tag_all in two ways. It does not ask source_connected, so a source without
// credentials still goes through the run. It also sets no started callback, so what it logs for a
// file comes with the result.
int run_cover_all(const QStringList& args, Io& io)
{
    const BatchRequest request = parse_batch(args, io);
    load_credentials();
    const LogSink log = stdout_sink(io);
    log(cover_all_header(int(request.files.size()), request.source));
    BulkRun run;
    run.step = cover_all_file;
    run.finished = [&](int, int, const QString&, const BulkStep& step) { log(step.line); };
    run.pause = bulk_sleep;
    // The callbacks capture log by reference, so it has to stay alive until this call returns.
    const BulkTally tally = run_bulk(request.files, request.source, run);
    log(cover_all_summary(tally));
    return tally.errors > 0 || request.missing ? kExitItemFailed : kExitOk;
}

const Registrar tag_all_reg{{
    QStringLiteral("tag-all"),
    QStringLiteral("tag-all [--source musicbrainz|discogs|spotify] PATH..."),
    QStringLiteral("Tag every file from the first online match and embed its cover, without review."),
    QStringLiteral(
        "For each file the artist and title of its tags (or, when both are empty, of its file name)\n"
        "are looked up; the match's non-empty fields replace the file's, every other value\n"
        "(ReplayGain included) stays. The match's cover is embedded; when it cannot be fetched\n"
        "the file keeps its own. Only MP3 and WAV files can be written.\n"
        "The source defaults to musicbrainz. Discogs and Spotify need a connection first\n"
        "(see 'selvane-cli connect'). Files are looked up one by one with a pause of 1.1 s\n"
        "between them. Prints the tag editor's log: a header, \"[i/N] name\" and the result\n"
        "for each file, and a summary.\n"
        "  PATH  an audio file, or a folder: its audio files as the tag editor loads them\n"
        "A PATH that does not exist is named on standard error and not looked up.\n"
        "Exit status 1 when any file failed, a PATH does not exist or the source is not connected."),
    run_tag_all,
}};

const Registrar cover_all_reg{{
    QStringLiteral("cover-all"),
    QStringLiteral("cover-all [--source musicbrainz|discogs|spotify] PATH..."),
    QStringLiteral("Embed a cover from the first online match in every file that has none."),
    QStringLiteral(
        "Files that already carry a cover are skipped without a request. For the others the\n"
        "first match of the source is looked up and its cover written into the file; the tags\n"
        "stay as they are. The source defaults to musicbrainz; there is no connection check\n"
        "(Discogs searches unsigned, Spotify without credentials finds nothing). A pause of\n"
        "1.1 s follows every looked-up file. Prints the tag editor's log: a header, one line\n"
        "per file and a summary.\n"
        "  PATH  an audio file, or a folder: its audio files as the tag editor loads them\n"
        "A PATH that does not exist is named on standard error and not looked up.\n"
        "Exit status 1 when any file failed or a PATH does not exist."),
    run_cover_all,
}};

} // namespace

} // namespace selvane::cli
