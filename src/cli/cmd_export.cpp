#include "cli/audio_jobs.h"

#include "core/atomic_file.h"
#include "editor/logic/file_list.h"
#include "exchange/csv.h"
#include "exchange/csv_import.h"
#include "exchange/dj_exports.h"
#include "i18n/catalogue.h"
#include "tags/tag_file.h"

#include <QFileInfo>

namespace selvane::cli {

namespace {

// Writes the document whole or not at all: an existing target stays as it was
// when anything fails.
int write_document(const QString& out, const QByteArray& document, qsizetype tracks, bool missing, Io& io)
{
    QString error;
    if (!write_file_atomically(out, document, &error)) {
        io.err << "selvane-cli: " << error << "\n";
        return kExitItemFailed;
    }
    io.out << out << ": " << tracks << " track(s)\n";
    return missing ? kExitItemFailed : kExitOk;
}

int run_export(const QStringList& args, Io& io)
{
    const ParsedArgs parsed = parse_args(args, {});
    if (parsed.paths.size() < 3)
        throw UsageError(QStringLiteral("export needs a FORMAT, an OUT file and at least one PATH"));
    const QString format = parsed.paths.at(0);
    const QString out = parsed.paths.at(1);
    bool missing = false;
    const QStringList files = editor_files(parsed.paths.mid(2), io, &missing);
    QByteArray document;
    if (format == QLatin1String("rekordbox")) {
        document = rekordbox_xml(files, read_tags);
    } else if (format == QLatin1String("traktor")) {
        QString error;
        if (!traktor_nml(files, read_tags, &document, &error)) {
            io.err << "selvane-cli: " << error << "\n";
            return kExitItemFailed;
        }
    } else if (format == QLatin1String("m3u")) {
        document = serato_m3u(files, read_tags);
    } else {
        throw UsageError(QStringLiteral("export: unknown format '%1' (rekordbox, traktor or m3u)").arg(format));
    }
    return write_document(out, document, files.size(), missing, io);
}

int run_csv_export(const QStringList& args, Io& io)
{
    const ParsedArgs parsed = parse_args(args, {});
    if (parsed.paths.size() < 2)
        throw UsageError(QStringLiteral("csv export needs an OUT file and at least one PATH"));
    bool missing = false;
    const QStringList files = editor_files(parsed.paths.mid(1), io, &missing);
    return write_document(parsed.paths.at(0), csv_export_document(files, read_tags), files.size(), missing, io);
}

// The import's arguments: the CSV file, the PATHs, and whether to skip the
// question.
struct ImportRequest {
    QString csv;
    QStringList paths;
    bool yes = false;
};

ImportRequest parse_import(const QStringList& args)
{
    ImportRequest request;
    QStringList positional;
    bool paths_only = false;
    for (const QString& arg : args) {
        if (paths_only || !arg.startsWith(QLatin1String("--")))
            positional << arg;
        else if (arg == QLatin1String("--"))
            paths_only = true;
        else if (arg == QLatin1String("--yes"))
            request.yes = true;
        else
            throw UsageError(QStringLiteral("unknown option '%1'").arg(arg));
    }
    if (positional.size() < 2)
        throw UsageError(QStringLiteral("csv import needs an IN file and at least one PATH"));
    request.csv = positional.takeFirst();
    request.paths = positional;
    return request;
}

// The CSV file's records, or false after naming the failure as the window's
// status line does.
bool read_import(const QString& path, CsvTable* table, Io& io)
{
    QString error;
    if (!read_csv_file(path, table, &error)) {
        io.err << _(QStringLiteral("csv_read_failed"), {{QStringLiteral("msg"), error}}) << "\n";
        return false;
    }
    if (!csv_usable(*table)) {
        io.err << _(QStringLiteral("csv_invalid_format")) << "\n";
        return false;
    }
    return true;
}

// "y" or "yes" (any case) on standard input; no input is no.
bool confirmed(int n, Io& io)
{
    io.err << _(QStringLiteral("csv_import_confirm_msg"), {{QStringLiteral("n"), n}}) << " [y/N] ";
    io.err.flush();
    if (!io.in)
        return false;
    const QString answer = io.in->readLine().trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

int run_csv_import(const QStringList& args, Io& io)
{
    const ImportRequest request = parse_import(args);
    bool missing = false;
    const QStringList files = editor_files(request.paths, io, &missing);
    CsvTable table;
    if (!read_import(request.csv, &table, io))
        return kExitItemFailed;
    const std::vector<CsvPair> pairs = match_csv(table, files);
    if (pairs.empty()) {
        io.err << _(QStringLiteral("csv_no_matches")) << "\n";
        return kExitItemFailed;
    }
    const int n = int(pairs.size());
    if (!request.yes && !confirmed(n, io)) {
        io.err << "selvane-cli: nothing imported\n";
        return kExitItemFailed;
    }
    io.out << csv_import_header(n);
    io.out.flush();
    const CsvImportTally tally = csv_import_pairs(pairs, [&io](const CsvImportStep& step, int) {
        io.out << step.line;
        io.out.flush();
    });
    io.out << csv_import_summary(tally) << "\n";
    return tally.errors > 0 || missing ? kExitItemFailed : kExitOk;
}

int run_csv(const QStringList& args, Io& io)
{
    const QString action = args.value(0);
    if (action == QLatin1String("export"))
        return run_csv_export(args.mid(1), io);
    if (action == QLatin1String("import"))
        return run_csv_import(args.mid(1), io);
    throw UsageError(QStringLiteral("csv needs 'export OUT PATH...' or 'import IN PATH...'"));
}

const Registrar export_reg{{
    QStringLiteral("export"),
    QStringLiteral("export rekordbox|traktor|m3u OUT PATH..."),
    QStringLiteral("Write a Rekordbox XML, Traktor NML or Serato M3U collection of audio files."),
    QStringLiteral("Writes OUT whole or not at all, with one playlist of every file in the order given; a\n"
                   "folder stands for its audio files as the tag editor loads them. The forms are those\n"
                   "of macOS (file://localhost/ locations, \"Macintosh HD\", line feeds) except on Windows.\n"
                   "Prints \"OUT: N track(s)\". Exit status 1 when a PATH does not exist (the others are\n"
                   "still exported) or OUT cannot be written (it is then left as it was)."),
    run_export,
}};

const Registrar csv_reg{{
    QStringLiteral("csv"),
    QStringLiteral("csv export OUT PATH... | csv import IN PATH... [--yes]"),
    QStringLiteral("Write the tags of audio files into one CSV file, or write an edited one back."),
    QStringLiteral("export: UTF-8 with a byte-order mark, \";\" between fields, CRLF line ends; the header\n"
                   "\"Dateiname\" and the fourteen tag fields, then one row per file in the order given\n"
                   "(a folder stands for its audio files). OUT is written whole or not at all. Exit status\n"
                   "1 when a PATH does not exist or OUT cannot be written.\n"
                   "import: reads IN (with or without a byte-order mark) and pairs each row with the\n"
                   "file among the PATHs whose name equals its \"Dateiname\" exactly (of two files with\n"
                   "one name, the later one). Asks \"Import N file(s) from CSV? [y/N]\" on standard error\n"
                   "and reads the answer from standard input, unless --yes is given; only \"y\" or \"yes\"\n"
                   "goes on. Each row sets the fields it has a column for (an empty cell removes the\n"
                   "field); other fields, the ReplayGain values and the cover stay. A rating of 1 to 5 may\n"
                   "be written 4.0 or 4,0; any other rating fails its row and nothing is written into\n"
                   "that file. Prints one line a row (\"  ✓ name\", followed by the frames left out when the\n"
                   "old tag held some that ID3v2.3 cannot hold, or \"  ✗ name: reason\") and a summary.\n"
                   "Exit status 1 when IN cannot be read or has no \"Dateiname\" column, when no row pairs\n"
                   "with a file, when the answer is not yes (nothing is written), or when a PATH does not\n"
                   "exist or a file fails."),
    run_csv,
}};

} // namespace

} // namespace selvane::cli
