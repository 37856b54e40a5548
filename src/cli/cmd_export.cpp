#include "cli/audio_jobs.h"

#include "audio/loudness.h"
#include "audio/source_scan.h"
#include "core/atomic_file.h"
#include "exchange/csv.h"
#include "exchange/csv_import.h"
#include "exchange/dj_exports.h"
#include "i18n/catalogue.h"
#include "tags/tag_file.h"

#include <QDir>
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

// The files PATHs stand for, as clean absolute paths: a location is never
// formed from a relative one ("file://localhostlib/…").
QStringList absolute_files(const QStringList& paths, Io& io, bool* missing)
{
    QStringList files = editor_files(paths, io, missing, true);
    for (QString& file : files)
        file = QDir::cleanPath(file);
    return files;
}

// The same file for both paths: the same canonical path, or the same
// absolute one when one of them does not exist.
bool same_file(const QFileInfo& a, const QFileInfo& b)
{
    const QString ca = a.canonicalFilePath();
    const QString cb = b.canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return a.absoluteFilePath() == b.absoluteFilePath();
}

// OUT as an absolute path; a usage error, before anything is read or
// written, when it names one of the inputs or an existing audio file (a
// forgotten OUT makes the first track the target).
QString export_target(const QString& out, const QStringList& inputs, const QStringList& files)
{
    const QFileInfo target(out);
    QStringList all = inputs;
    all += files;
    for (const QString& input : std::as_const(all)) {
        if (same_file(target, QFileInfo(input)))
            throw UsageError(QStringLiteral("OUT '%1' is one of the inputs; give the file to write first").arg(out));
    }
    if (target.exists() && AUDIO_EXTS().contains(file_suffix(target.fileName()).mid(1), Qt::CaseInsensitive))
        throw UsageError(QStringLiteral("OUT '%1' is an audio file; give the file to write first").arg(out));
    return QDir::cleanPath(target.absoluteFilePath());
}

int run_export(const QStringList& args, Io& io)
{
    const ParsedArgs parsed = parse_args(args, {});
    if (parsed.paths.size() < 3)
        throw UsageError(QStringLiteral("export needs a FORMAT, an OUT file and at least one PATH"));
    const QString format = parsed.paths.at(0);
    const QStringList inputs = parsed.paths.mid(2);
    bool missing = false;
    const QStringList files = absolute_files(inputs, io, &missing);
    const QString out = export_target(parsed.paths.at(1), inputs, files);
    if (!QStringList{QStringLiteral("rekordbox"), QStringLiteral("traktor"), QStringLiteral("m3u")}.contains(format))
        throw UsageError(QStringLiteral("export: unknown format '%1' (rekordbox, traktor or m3u)").arg(format));
    const TagSource tags = indexed_tags(files);
    QByteArray document;
    if (format == QLatin1String("rekordbox")) {
        document = rekordbox_xml(files, tags);
    } else if (format == QLatin1String("traktor")) {
        QString error;
        if (!traktor_nml(files, tags, &document, &error)) {
            io.err << "selvane-cli: " << error << "\n";
            return kExitItemFailed;
        }
    } else {
        document = serato_m3u(files, tags);
    }
    return write_document(out, document, files.size(), missing, io);
}

int run_csv_export(const QStringList& args, Io& io)
{
    const ParsedArgs parsed = parse_args(args, {});
    if (parsed.paths.size() < 2)
        throw UsageError(QStringLiteral("csv export needs an OUT file and at least one PATH"));
    const QStringList inputs = parsed.paths.mid(1);
    bool missing = false;
    const QStringList files = absolute_files(inputs, io, &missing);
    const QString out = export_target(parsed.paths.at(0), inputs, files);
    return write_document(out, csv_export_document(files, indexed_tags(files)), files.size(), missing, io);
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
    const QStringList files = absolute_files(request.paths, io, &missing);
    CsvTable table;
    if (!read_import(request.csv, &table, io))
        return kExitItemFailed;
    const CsvMatch match = match_csv(table, files);
    if (match.pairs.empty()) {
        io.out << csv_miss_lines(match);
        io.err << _(QStringLiteral("csv_no_matches")) << "\n";
        return kExitItemFailed;
    }
    // Only the records that will be written are asked about.
    const int n = int(match.pairs.size());
    if (!request.yes && !confirmed(n, io)) {
        io.err << "selvane-cli: nothing imported\n";
        return kExitItemFailed;
    }
    io.out << csv_import_header(n) << csv_miss_lines(match);
    io.out.flush();
    const CsvImportTally tally = csv_import_pairs(match, [&io](const CsvImportStep& step, int) {
        io.out << step.line;
        io.out.flush();
    });
    io.out << csv_import_summary(tally) << "\n";
    return !tally.complete() || missing ? kExitItemFailed : kExitOk;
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
                   "folder stands for its audio files as the tag editor loads them, and every PATH is taken\n"
                   "as an absolute path. The forms are those of macOS (file://localhost/ locations, the\n"
                   "start-up volume's name, line feeds) except on Windows. Rekordbox and Traktor get the\n"
                   "playing time, size, bit rate, rating, key (Rekordbox \"Fm\", Traktor \"1m\") and tempo\n"
                   "(\"128,5\" is 128.50); characters XML cannot hold are left out, and an M3U line keeps\n"
                   "no line break of a tag. Prints \"OUT: N track(s)\". Exit status 2, with nothing\n"
                   "written, when OUT is one of the PATHs or an existing audio file; 1 when a PATH does\n"
                   "not exist (the others are still exported) or OUT cannot be written (it is then left\n"
                   "as it was)."),
    run_export,
}};

const Registrar csv_reg{{
    QStringLiteral("csv"),
    QStringLiteral("csv export OUT PATH... | csv import IN PATH... [--yes]"),
    QStringLiteral("Write the tags of audio files into one CSV file, or write an edited one back."),
    QStringLiteral("export: UTF-8 with a byte-order mark, \";\" between fields, CRLF line ends; the header\n"
                   "\"Dateiname\", the fourteen tag fields and \"Pfad\" (the path relative to the folder all\n"
                   "files share, absolute when they share none), then one row per file in the order\n"
                   "given (a folder stands for its audio files). A value beginning with =, +, -, @, a tab\n"
                   "or a carriage return is written with an apostrophe in front, so a spreadsheet does not\n"
                   "run it; the import takes that apostrophe away again. OUT is written whole or not at\n"
                   "all. Exit status 2 when OUT is one of the PATHs or an existing audio file; 1 when a\n"
                   "PATH does not exist or OUT cannot be written.\n"
                   "import: reads IN (with or without a byte-order mark) and pairs each row with the\n"
                   "file among the PATHs whose path ends with its \"Pfad\" (whole folder names), or, in a\n"
                   "file without that column, whose name equals its \"Dateiname\"; names are compared in\n"
                   "Unicode NFC. A row that fits more than one file is not applied and is listed with the\n"
                   "candidates; a row that fits none is listed as not found. Asks \"Import N file(s) from\n"
                   "CSV? [y/N]\" on standard error, N counting the rows to be written, and reads the\n"
                   "answer from standard input, unless --yes is given; only \"y\" or \"yes\" goes on. Each\n"
                   "row sets the fields it has a column for (an empty cell removes the field); other\n"
                   "fields, the ReplayGain values and the cover stay. A rating of 1 to 5 may be written\n"
                   "4.0 or 4,0; any other rating fails its row and nothing is written into that file.\n"
                   "Prints one line a row (\"  ✓ name\", followed by the frames left out when the old tag\n"
                   "held some that ID3v2.3 cannot hold, or \"  ✗ name: reason\") and a summary counting\n"
                   "the rows imported, ambiguous, not found and failed. Exit status 1 when IN cannot be\n"
                   "read or has no \"Dateiname\" column, when no row pairs with a file, when the answer is\n"
                   "not yes (nothing is written), when a row is not applied, or when a PATH does not\n"
                   "exist or a file fails."),
    run_csv,
}};

} // namespace

} // namespace selvane::cli
