#include "cli/cli.h"

#include "cli/audio_jobs.h"

#include "editor/logic/auto_sort.h"
#include "i18n/catalogue.h"
#include "tags/tag_file.h"

#include <QFileInfo>

namespace selvane::cli {

namespace {

struct SortRequest {
    QString destination;
    QString pattern;
    SortMode mode = SortMode::Move;
    bool dry_run = false;
    QStringList paths;
};

bool is_option(const QString& arg, const char* name)
{
    return arg == QLatin1String(name) || arg.startsWith(QLatin1String(name) + QLatin1Char('='));
}

SortRequest parse_sort(const QStringList& args)
{
    SortRequest request;
    ArgReader reader(args);
    bool paths_only = false;
    while (!reader.at_end()) {
        const QString arg = reader.take();
        if (paths_only || !arg.startsWith(QLatin1String("--")))
            request.paths << arg;
        else if (arg == QLatin1String("--"))
            paths_only = true;
        else if (is_option(arg, "--to"))
            request.destination = reader.value_of(QStringLiteral("--to"));
        else if (is_option(arg, "--pattern"))
            request.pattern = reader.value_of(QStringLiteral("--pattern"));
        else if (arg == QLatin1String("--copy"))
            request.mode = SortMode::Copy;
        else if (arg == QLatin1String("--dry-run"))
            request.dry_run = true;
        else
            throw UsageError(QStringLiteral("unknown option '%1'").arg(arg));
    }
    if (request.destination.isEmpty())
        throw UsageError(QStringLiteral("needs --to DIR"));
    if (request.paths.isEmpty())
        throw UsageError(QStringLiteral("needs at least one PATH"));
    if (QFileInfo(request.destination).exists() && !QFileInfo(request.destination).isDir())
        throw UsageError(QStringLiteral("--to %1 is not a folder").arg(request.destination));
    return request;
}

int run_autosort(const QStringList& args, Io& io)
{
    const SortRequest request = parse_sort(args);
    // A folder stands for its audio files, as the tag editor loads them.
    bool missing = false;
    const QStringList files = editor_files(request.paths, io, &missing, true);
    int status = missing ? kExitItemFailed : kExitOk;
    const std::vector<SortStep> plan =
        auto_sort_plan(files, QFileInfo(request.destination).absoluteFilePath(), request.pattern, read_tags);
    if (request.dry_run) {
        io.out << auto_sort_preview_header(int(plan.size()), request.mode) << "\n"
               << auto_sort_preview_text(plan);
        return status;
    }
    const SortOutcome outcome = run_auto_sort(plan, request.mode);
    for (const QString& failure : auto_sort_failure_texts(outcome))
        io.err << "selvane-cli: autosort: " << failure << "\n";
    io.err.flush();
    io.out << auto_sort_summary(outcome, request.mode);
    return outcome.errors > 0 ? kExitItemFailed : status;
}

const Registrar reg{{
    QStringLiteral("autosort"),
    QStringLiteral("autosort --to DIR [--pattern P] [--copy] [--dry-run] PATH..."),
    QStringLiteral("Move or copy audio files into folders below DIR named from their tags."),
    QStringLiteral(
        "Each file goes to DIR/<pattern filled in>/<its own name>. The pattern (default \"{genre}/{artist}\")\n"
        "takes {genre}, {artist}, {year} and {title}; its \"/\" (or \"\\\") make the folder levels, and a level\n"
        "that is empty or only dots and blanks (\".\", \"..\") is left out, so a file always stays below DIR\n"
        "(a target that would not is refused and the file left in place). A missing genre or\n"
        "artist becomes \"Unbekannt\", a missing title the file's name. In the values < > : \" / \\ | ? * and\n"
        "control characters become \"_\", blanks and dots are trimmed at both ends, and an empty value\n"
        "becomes \"_\" (so AC/DC is the folder AC_DC and a missing year the folder _).\n"
        "Moves are renames; where no rename can go (another file system such as an external drive, or\n"
        "a bind mount) a file is copied, synced, checked for its size, and only then removed at its old\n"
        "place. Folders made for a file that then failed are removed again when empty. Nothing is ever\n"
        "overwritten: a file whose target exists stays where it was and counts as an error; a file\n"
        "already at its target counts as moved (with --copy as an error). --copy keeps the files and\n"
        "copies them with their timestamps and permissions. --dry-run prints the plan and changes nothing.\n"
        "Prints the window's log line \"Auto-Sort: N file(s) moved\" (with \", N error(s)\"); each failed\n"
        "file goes to standard error as \"PATH: REASON\", the reason naming the target, folder or source\n"
        "that failed. Exit status 1 when any file failed or a PATH is not a file."),
    run_autosort,
}};

} // namespace

} // namespace selvane::cli
