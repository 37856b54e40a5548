#include "cli/audio_jobs.h"

#include "core/atomic_file.h"
#include "editor/logic/file_list.h"
#include "exchange/csv.h"
#include "exchange/dj_exports.h"
#include "tags/tag_file.h"

#include <QFileInfo>

namespace selvane::cli {

namespace {

// The files of the PATH arguments as the tag editor would list them; a path
// that does not exist is named and makes the run fail.
QStringList listed_files(const QStringList& paths, Io& io, bool* missing)
{
    QStringList existing;
    for (const QString& p : paths) {
        if (QFileInfo::exists(p)) {
            existing << p;
        } else {
            io.err << p << ": no such file or folder\n";
            *missing = true;
        }
    }
    return expand_sources(existing, [](const QString& dir) { return scan_id3_folder(dir); });
}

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
    const QStringList files = listed_files(parsed.paths.mid(2), io, &missing);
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

int run_csv(const QStringList& args, Io& io)
{
    const ParsedArgs parsed = parse_args(args, {});
    if (parsed.paths.size() < 3 || parsed.paths.at(0) != QLatin1String("export"))
        throw UsageError(QStringLiteral("csv export needs an OUT file and at least one PATH"));
    bool missing = false;
    const QStringList files = listed_files(parsed.paths.mid(2), io, &missing);
    return write_document(parsed.paths.at(1), csv_export_document(files, read_tags), files.size(), missing, io);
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
    QStringLiteral("csv export OUT PATH..."),
    QStringLiteral("Write the tags of audio files into one CSV file for a spreadsheet."),
    QStringLiteral("UTF-8 with a byte-order mark, \";\" between fields, CRLF line ends; the header\n"
                   "\"Dateiname\" and the fourteen tag fields, then one row per file in the order given\n"
                   "(a folder stands for its audio files). OUT is written whole or not at all. Exit status\n"
                   "1 when a PATH does not exist or OUT cannot be written."),
    run_csv,
}};

} // namespace

} // namespace selvane::cli
