/*
 * Renames files after their tags in two stages, first planning and then carrying out the plan.
 * parse_rename checks the whole command line, plan_renames works out old and new names, and
 * run_renames applies them while reporting through a callback. The plan is printed in both modes,
 * and --dry-run returns before the first rename. Missing paths and skipped files both end in
 * kExitItemFailed.
 */
#include "cli/cli.h"

#include "cli/audio_jobs.h"

#include "editor/logic/rename_plan.h"
#include "i18n/catalogue.h"
#include "tags/tag_file.h"

#include <QFileInfo>

namespace selvane::cli {

namespace {

// The checked command line: once parse_rename returns it, the pattern is not blank and there is at
// least one path.
struct RenameRequest {
    QString pattern;
    bool dry_run = false;
    QStringList paths;
};

RenameRequest parse_rename(const QStringList& args)
{
    RenameRequest request;
    bool pattern_given = false;
    ArgReader reader(args);
    while (!reader.at_end()) {
        // Only peeked at, so each branch decides itself when to consume the argument; a branch
        // that neither takes it nor throws would loop forever.
        const QString arg = reader.peek();
        if (arg == QLatin1String("--dry-run")) {
            reader.take();
            request.dry_run = true;
        } else if (arg == QLatin1String("--pattern") || arg.startsWith(QLatin1String("--pattern="))) {
            reader.take();
            request.pattern = reader.value_of(QStringLiteral("--pattern"));
            // A flag of its own tells a missing option from an empty value, so leaving out
            // --pattern and giving "--pattern=" get different messages.
            pattern_given = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            // A misspelling such as "--patterns" also ends here, since only the exact word or the
            // form with "=" matches above. An argument with a single dash is taken as a path.
            throw UsageError(QStringLiteral("unknown option '%1'").arg(arg));
        } else {
            request.paths << reader.take();
        }
    }
    if (!pattern_given)
        throw UsageError(QStringLiteral("needs --pattern PATTERN"));
    // Trimming serves only this test; a pattern such as " {title}" is passed on with its blank.
    if (request.pattern.trimmed().isEmpty())
        throw UsageError(QStringLiteral("the pattern is empty"));
    if (request.paths.isEmpty())
        throw UsageError(QStringLiteral("needs at least one PATH"));
    return request;
}

int run_rename(const QStringList& args, Io& io)
{
    const RenameRequest request = parse_rename(args);
    // A folder stands for its audio files, as the tag editor loads them.
    bool missing = false;
    // Flushing standard output before and the error stream after editor_files keeps their lines in
    // order when both go to the same terminal.
    io.out.flush();
    const QStringList files = editor_files(request.paths, io, &missing);
    io.err.flush();
    int status = missing ? kExitItemFailed : kExitOk;
    const RenamePlan plan = plan_renames(files, request.pattern, read_tags);
    // Returns status rather than kExitOk, so a missing path still counts when no file needs a new
    // name.
    if (plan.renames.isEmpty()) {
        io.out << _(QStringLiteral("rename_nothing_to_do")) << "\n";
        return status;
    }
    for (const RenamePair& r : plan.renames)
        io.out << rename_preview_line(r) << "\n";
    if (request.dry_run)
        return status;
    // Puts the full plan on screen before the first file is changed.
    io.out.flush();
    const RenameRun run = run_renames(plan.renames, [&io](const QString& line) {
        io.out << line;
        io.out.flush();
    });
    io.out << rename_status(static_cast<int>(run.done.size()), run.skipped, 0) << "\n";
    // Skipped files fail the command by themselves; without any, the result of the path check
    // stands.
    return run.skipped > 0 ? kExitItemFailed : status;
}

const Registrar reg{{
    QStringLiteral("rename"),
    QStringLiteral("rename --pattern PATTERN [--dry-run] PATH..."),
    QStringLiteral("Rename audio files after their tags, never replacing an existing file."),
    QStringLiteral("PATTERN takes the tokens {title} {artist} {album} {albumartist} {date} {tracknumber} {genre}\n"
                   "{bpm}, each replaced by the field's value or by nothing; other text in braces stays. Several\n"
                   "values of a field (\"A/B\", as the tags show them) are named \"A, B\". The characters\n"
                   "< > : \" / \\ | ? * and control characters are removed, blanks and dots trimmed at\n"
                   "both ends; each file keeps its folder and its extension. A file whose new name holds no\n"
                   "letter, digit or underscore, or equals its old one, is left as it is. A new name that\n"
                   "differs from the old one only in letter case is a rename too, also on a drive that ignores\n"
                   "case (exFAT, FAT), where it goes through a hidden name in the folder.\n"
                   "Prints the plan as \"  OLD  →  NEW\" lines in the order given; --dry-run stops there. Then the\n"
                   "files are renamed one after another: a file whose new name is taken by then is skipped with\n"
                   "a \"[SKIP]\" line, a failure gives an \"[ERROR]\" line, and a last line counts the renamed and\n"
                   "skipped files. The lines are those of the window's log, in the language of --lang.\n"
                   "Exit status 1 when a PATH does not exist or a file was skipped."),
    run_rename,
}};

} // namespace

} // namespace selvane::cli
