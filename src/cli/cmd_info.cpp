/*
 * Turns a mix of files and folders into one flat list, lets an InfoTable fill its rows from that
 * list, and writes titles and rows as tab-separated lines. Bad arguments throw UsageError before a
 * path is looked at. A missing path or a skipped name only changes the exit status, so the table
 * still appears for the remaining files. The Registrar object at the end ties run_info to its
 * command name and help text.
 */
#include "cli/audio_jobs.h"
#include "cli/cli.h"

#include "editor/logic/file_list.h"
#include "index/index_refresh.h"
#include "tabs/logic/file_info.h"
#include "tags/tag_file.h"

#include <QFileInfo>

namespace selvane::cli {

namespace {

int run_info(const QStringList& args, Io& io)
{
    if (args.isEmpty())
        throw UsageError(QStringLiteral("info needs at least one PATH"));
    // Options are rejected in a pass of their own, so a bad one after valid paths stops the
    // command before a folder is scanned.
    for (const QString& arg : args) {
        if (arg.startsWith(QLatin1String("--")))
            throw UsageError(QStringLiteral("info: unknown option %1").arg(arg));
    }
    // The same list the panel would hold: a folder stands for its audio files.
    QStringList files;
    QStringList skipped;
    int status = kExitOk;
    for (const QString& arg : args) {
        const QFileInfo info(arg);
        if (info.isDir()) {
            files << scan_id3_folder(arg, platform_name_case(), &skipped);
        } else if (info.exists()) {
            files << arg;
        } else {
            io.err << arg << ": no such file or folder\n";
            status = kExitItemFailed;
        }
    }
    // Checked once after the loop because the one list is handed to the scan of each folder
    // argument.
    if (!skipped.isEmpty()) {
        report_skipped(skipped, io);
        status = kExitItemFailed;
    }
    InfoTable table;
    // The audio cells and tags the library index holds fresh are not read.
    table.refresh(files, read_tags, thread_index());
    io.out << tsv_line(info_column_titles()) << "\n";
    for (const InfoRow& row : table.rows())
        io.out << tsv_line(QStringList(row.cells.begin(), row.cells.end())) << "\n";
    return status;
}

const Registrar reg{{
    QStringLiteral("info"),
    QStringLiteral("info PATH..."),
    QStringLiteral("Print the technical data of audio files as the File Info page shows them."),
    QStringLiteral("A header line with the column titles, then one tab-separated row per file in the order\n"
                   "given; a folder stands for its audio files as the tag editor loads them. A path that\n"
                   "does not exist is named on standard error and the exit status is 1."),
    run_info,
}};

} // namespace

} // namespace selvane::cli
