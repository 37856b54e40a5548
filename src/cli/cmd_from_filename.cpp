#include "cli/audio_jobs.h"
#include "cli/cli.h"

#include "editor/logic/rename_plan.h"
#include "tags/tag_file.h"
#include "tags/writer_lines.h"

#include <QFileInfo>

namespace selvane::cli {

namespace {

struct FromFilenameRequest {
    bool overwrite = false;
    bool dry_run = false;
    QStringList paths;
};

FromFilenameRequest parse_from_filename(const QStringList& args)
{
    FromFilenameRequest request;
    ArgReader reader(args);
    while (!reader.at_end()) {
        const QString arg = reader.peek();
        if (arg == QLatin1String("--overwrite")) {
            reader.take();
            request.overwrite = true;
        } else if (arg == QLatin1String("--dry-run")) {
            reader.take();
            request.dry_run = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            throw UsageError(QStringLiteral("unknown option '%1'").arg(arg));
        } else {
            request.paths << reader.take();
        }
    }
    if (request.paths.isEmpty())
        throw UsageError(QStringLiteral("needs at least one PATH"));
    return request;
}

// `artist "Kai", title "Night Drive"`.
QString fields_text(const TagRecord& fields)
{
    QStringList parts;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        parts << it.key() + QStringLiteral(" \"") + it.value() + QLatin1Char('"');
    return parts.join(QStringLiteral(", "));
}

// Why a file is left as it was: the name gives nothing, or what it gives is
// there already.
QString unchanged_text(const TagRecord& from_name)
{
    if (from_name.isEmpty())
        return QStringLiteral("left as it was (the name gives no artist or title)");
    return QStringLiteral("left as it was (%1 already set)").arg(from_name.keys().join(QStringLiteral(" and ")));
}

int run_from_filename(const QStringList& args, Io& io)
{
    const FromFilenameRequest request = parse_from_filename(args);
    int status = kExitOk;
    for (const QString& path : editor_paths(request.paths)) {
        if (!QFileInfo(path).isFile()) {
            io.out.flush();
            io.err << "selvane-cli: from-filename: no such file: " << path << "\n";
            io.err.flush();
            status = kExitItemFailed;
            continue;
        }
        TagRecord record = read_tags(path);
        const TagRecord from_name = name_tag_fields(path);
        const TagRecord fill = name_tag_fill(record, from_name, request.overwrite);
        if (fill.isEmpty()) {
            io.out << path << ": " << unchanged_text(from_name) << "\n";
            continue;
        }
        if (request.dry_run) {
            io.out << path << ": would set " << fields_text(fill) << "\n";
            continue;
        }
        // Everything but the filled fields is written back as it is.
        const TagSaveResult result = update_tags(path, [&](TagRecord& current, Cover&) {
            for (auto it = fill.cbegin(); it != fill.cend(); ++it)
                current.insert(it.key(), it.value());
            return std::optional<QString>();
        });
        if (result.saved()) {
            io.out << path << ": set " << fields_text(fill) << ": " << shown_message(result) << "\n";
        } else {
            io.out << path << ": " << fields_text(fill) << " not set: " << shown_message(result) << "\n";
            status = kExitItemFailed;
        }
    }
    return status;
}

const Registrar reg{{
    QStringLiteral("from-filename"),
    QStringLiteral("from-filename [--overwrite] [--dry-run] PATH..."),
    QStringLiteral("Fill an empty artist and title of MP3 and WAV files from their file names."),
    QStringLiteral(
        "The name without its extension loses a leading track number when it is zero-padded\n"
        "(\"01 \", \"007 \") or followed by \".\" (not a decimal point), \")\", \"_\" or a separator dash\n"
        "(\"1. \", \"1) \", \"12 - \"); other digits belong to the name (\"2 Unlimited - No Limit\",\n"
        "\"50 Cent - In Da Club\"). Underscores become blanks, and the first \" - \", \" – \" or \" — \"\n"
        "splits it into artist and title; without one, the whole name is the title.\n"
        "Only an empty artist or title is filled; --overwrite replaces set ones too. A part that\n"
        "comes out empty leaves its field as it was; every other field and the cover are kept.\n"
        "Prints one line per file: PATH: set artist \"A\", title \"T\": RESULT, RESULT being\n"
        "\"gespeichert\" on success (followed by the frames left out when the old tag held some\n"
        "that ID3v2.3 cannot hold); PATH: artist \"A\", title \"T\" not set: RESULT when the write\n"
        "failed; or PATH: left as it was (...) when there is nothing to fill, and the file is not\n"
        "written at all. --dry-run prints PATH: would set ... instead and writes nothing.\n"
        "A folder stands for its audio files as the tag editor loads them.\n"
        "Exit status 1 when any file does not exist or was not saved."),
    run_from_filename,
}};

} // namespace

} // namespace selvane::cli
