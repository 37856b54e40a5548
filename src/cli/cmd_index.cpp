// The library index on the command line: `scan` fills or refreshes it and
// says what changed; `find` answers questions over the indexed files.
#include "cli/audio_jobs.h"

#include "i18n/catalogue.h"
#include "index/index_find.h"
#include "tabs/logic/file_info.h"

#include <QFileInfo>

namespace selvane::cli {

namespace {

// Every part the index keeps, so the list and File Info read nothing later.
IndexReaders scan_readers()
{
    IndexReaders readers = default_index_readers();
    readers.audio = info_audio_cells;
    return readers;
}

// The folders among the PATH arguments: below them, an entry whose file is
// gone is dropped.
QStringList folders_of(const QStringList& paths)
{
    QStringList folders;
    for (const QString& p : paths) {
        if (QFileInfo(p).isDir())
            folders << p;
    }
    return folders;
}

// Tells on the error stream when the index had to be made anew, or when it
// could not be used or kept what was read: the answers then come from the
// files, and nothing of them is kept.
void report_index(const LibraryIndex& index, bool kept, Io& io)
{
    const NamedValue file{QStringLiteral("file"), default_index_file()};
    if (!index.usable() || !kept) {
        if (index.fault() == IndexFault::Busy)
            io.err << _(QStringLiteral("cli_index_busy"), {file});
        else if (!index.usable())
            io.err << _(QStringLiteral("cli_index_unusable"), {file});
        else
            io.err << _(QStringLiteral("cli_index_unwritable"), {file, {QStringLiteral("reason"), index.fault_text()}});
    } else if (index.rebuilt()) {
        io.err << _(QStringLiteral("cli_index_rebuilt"), {file});
    }
}

void require_index()
{
    if (index_off())
        throw UsageError(QStringLiteral("works through the library index, which --no-index turns off"));
}

int run_scan(const QStringList& args, Io& io)
{
    require_index();
    const ParsedArgs parsed = parse_args(args, {});
    if (parsed.paths.isEmpty())
        throw UsageError(QStringLiteral("needs at least one PATH"));
    bool missing = false;
    const QStringList files = editor_files(parsed.paths, io, &missing, true);
    LibraryIndex index;
    const IndexRefresh r = refresh_index(index, files, scan_readers(), folders_of(parsed.paths), RefreshMode::IndexOnly);
    report_index(index, r.kept, io);
    for (const auto& [mark, keys] : {std::pair{'+', &r.added}, {'~', &r.changed}, {'-', &r.removed}}) {
        for (const QString& key : *keys)
            io.out << mark << ' ' << tsv_field(key) << '\n';
    }
    io.out << _(QStringLiteral("cli_scan_summary"),
                {{QStringLiteral("n"), r.present},
                 {QStringLiteral("new"), r.added.size()},
                 {QStringLiteral("changed"), r.changed.size()},
                 {QStringLiteral("removed"), r.removed.size()},
                 {QStringLiteral("same"), r.present - r.added.size() - r.changed.size()}});
    // Filling the index is what a scan is for.
    return missing || !r.kept ? kExitItemFailed : kExitOk;
}

// "120-130", "128" or "128,5": the bounds of --bpm.
std::pair<double, double> bpm_range(const QString& text)
{
    const QStringList parts = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).split(QLatin1Char('-'));
    bool ok_low = false;
    bool ok_high = false;
    const double low = parts.value(0).trimmed().toDouble(&ok_low);
    const double high = parts.size() == 2 ? parts.value(1).trimmed().toDouble(&ok_high) : low;
    if (parts.size() > 2 || !ok_low || (parts.size() == 2 && !ok_high) || high < low)
        throw UsageError(QStringLiteral("--bpm wants a tempo or a range such as 120-130, not '%1'").arg(text));
    return {low, high};
}

IndexQuery query_of(const ParsedArgs& parsed)
{
    IndexQuery query;
    const auto& o = parsed.options;
    if (o.contains(QStringLiteral("--bpm"))) {
        const auto [low, high] = bpm_range(o.value(QStringLiteral("--bpm")));
        query.bpm_low = low;
        query.bpm_high = high;
    }
    if (o.contains(QStringLiteral("--key"))) {
        const QString key = o.value(QStringLiteral("--key"));
        const auto parsed_key = MusicalKey::parse(key);
        if (!parsed_key)
            throw UsageError(QStringLiteral("--key wants a key such as 8A, Am or 1m, not '%1'").arg(key));
        query.camelot = parsed_key->to_camelot();
    }
    query.genre = o.value(QStringLiteral("--genre"));
    if (o.contains(QStringLiteral("--missing"))) {
        static const QStringList parts{QStringLiteral("bpm"), QStringLiteral("key"), QStringLiteral("genre"),
                                       QStringLiteral("cover")};
        for (const QString& part : o.value(QStringLiteral("--missing")).split(QLatin1Char(','))) {
            if (!parts.contains(part.trimmed()))
                throw UsageError(QStringLiteral("--missing wants bpm, key, genre or cover, not '%1'").arg(part));
            query.missing << part.trimmed();
        }
    }
    return query;
}

int run_find(const QStringList& args, Io& io)
{
    require_index();
    const ParsedArgs parsed = parse_args(
        args, {QStringLiteral("--bpm"), QStringLiteral("--key"), QStringLiteral("--genre"), QStringLiteral("--missing")});
    if (parsed.paths.isEmpty())
        throw UsageError(QStringLiteral("needs at least one PATH"));
    const IndexQuery query = query_of(parsed);
    bool missing = false;
    const QStringList files = editor_files(parsed.paths, io, &missing, true);
    LibraryIndex index;
    // What changed since the last scan is read first, so the answer is the
    // files' own.
    const FindResult found = find_files(index, files, query, default_index_readers(), folders_of(parsed.paths));
    report_index(index, found.refresh.kept, io);
    for (const QString& key : found.matched)
        io.out << tsv_field(key) << '\n';
    return missing ? kExitItemFailed : kExitOk;
}

const Registrar scan_reg{{
    QStringLiteral("scan"),
    QStringLiteral("scan PATH..."),
    QStringLiteral("Fill or refresh the library index with the files' tags and technical data."),
    QStringLiteral("Reads only what changed since the index last saw it (size, modification and status-change\n"
                   "time, inode): prints \"+ PATH\" for a file new to the index, \"~ PATH\" for one that changed\n"
                   "and \"- PATH\" for one that is gone (below a folder given), then a summary. A folder stands\n"
                   "for its audio files as the tag editor loads them. The index lives in the user's cache\n"
                   "folder (selvane/library.sqlite) and is shared with the window; it is never the source of\n"
                   "truth, and a damaged one is made anew. One held by another program beyond five seconds,\n"
                   "or in a folder that refuses writing, is left as it is and said so on standard error.\n"
                   "Exit status 1 when a PATH does not exist, when an audio file's name is not valid UTF-8\n"
                   "(named as skipped), or when the index could not keep what was read."),
    run_scan,
}};

const Registrar find_reg{{
    QStringLiteral("find"),
    QStringLiteral("find [--bpm LOW-HIGH] [--key KEY] [--genre TEXT] [--missing bpm|key|genre|cover] PATH..."),
    QStringLiteral("Print the files whose tags match, through the library index."),
    QStringLiteral("Refreshes the index for the files first (as scan does, silently), then prints the paths of\n"
                   "the files that match every option given, one per line, in the order of the files.\n"
                   "  --bpm LOW-HIGH  a tempo from LOW to HIGH, both included (\"128\" alone: exactly 128)\n"
                   "  --key KEY  this key in any notation the tags use (\"8A\", \"Am\" and \"1m\" are one key)\n"
                   "  --genre TEXT  a genre that contains TEXT, in any letter case\n"
                   "  --missing PARTS  files without these (comma-separated: bpm, key, genre, cover; a back\n"
                   "    cover alone is no cover)\n"
                   "A file whose entry cannot be brought up to date (the index held by another program, or\n"
                   "not writable) is judged by its tags as just read, never by the outdated entry; standard\n"
                   "error says so. Exit status 1 when a PATH does not exist or an audio file's name is not\n"
                   "valid UTF-8 (named as skipped)."),
    run_find,
}};

} // namespace

} // namespace selvane::cli
