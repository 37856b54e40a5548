#include "cli/cli.h"

#include "editor/logic/rename_plan.h"
#include "tags/tag_file.h"

#include <QFileInfo>

namespace selvane::cli {

namespace {

int run_from_filename(const QStringList& args, Io& io)
{
    if (args.isEmpty())
        throw UsageError(QStringLiteral("needs at least one PATH"));
    int status = kExitOk;
    for (const QString& path : args) {
        if (!QFileInfo(path).isFile()) {
            io.out.flush();
            io.err << "selvane-cli: from-filename: no such file: " << path << "\n";
            io.err.flush();
            status = kExitItemFailed;
            continue;
        }
        // The whole tag is rewritten: everything but artist and title is
        // read first and written back as it was.
        TagRecord record = read_tags(path);
        const TagRecord fields = name_tag_fields(path);
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            record.insert(it.key(), it.value());
        const TagSaveResult result = save_tags(path, record, read_cover(path));
        io.out << path << ": " << result.message() << "\n";
        if (!result.saved())
            status = kExitItemFailed;
    }
    return status;
}

const Registrar reg{{
    QStringLiteral("from-filename"),
    QStringLiteral("from-filename PATH..."),
    QStringLiteral("Set artist and title of MP3 and WAV files from their file names."),
    QStringLiteral("The name without its extension loses a leading track number (digits followed by blanks,\n"
                   "\"-\", \"_\" or \".\"), underscores become blanks, and the first \" - \", \" – \" or \" — \" splits\n"
                   "it into artist and title; without one, the whole name is the title. A part that comes out\n"
                   "empty leaves its field as it was; every other field and the cover are kept.\n"
                   "Prints \"PATH: RESULT\" per file, RESULT being \"gespeichert\" on success. Exit status 1 when\n"
                   "any file does not exist or was not saved."),
    run_from_filename,
}};

} // namespace

} // namespace selvane::cli
