#include "cli/audio_jobs.h"

#include "editor/logic/cleanup.h"
#include "i18n/catalogue.h"
#include "tags/tag_file.h"

#include <QFileInfo>

namespace selvane::cli {

namespace {

int run_dupes(const QStringList& args, Io& io)
{
    const ParsedArgs parsed = parse_args(args, {});
    bool missing = false;
    const QStringList files = editor_files(parsed.paths, io, &missing, true);
    const std::vector<DuplicateGroup> groups = duplicate_groups(files, indexed_tags(files));
    if (groups.empty())
        io.out << _(QStringLiteral("dupes_none_found")) << "\n";
    else
        io.out << duplicates_summary(groups) << "\n\n" << duplicates_listing(groups);
    return missing ? kExitItemFailed : kExitOk;
}

int run_genres(const QStringList& args, Io& io)
{
    QStringList rest = args;
    const bool apply = rest.removeAll(QStringLiteral("--apply")) > 0;
    const ParsedArgs parsed = parse_args(rest, {});
    bool missing = false;
    const QStringList files = editor_files(parsed.paths, io, &missing, true);
    const std::vector<GenreGroup> groups = genre_groups(files, indexed_tags(files));
    const std::vector<GenreSuggestion> suggestions = genre_suggestions(groups);
    const int status = missing ? kExitItemFailed : kExitOk;
    if (suggestions.empty()) {
        io.out << _(groups.empty() ? QStringLiteral("genre_norm_no_genres") : QStringLiteral("genre_norm_all_ok"))
               << "\n";
        return status;
    }
    std::vector<std::pair<QString, QString>> rows;
    for (const GenreSuggestion& s : suggestions) {
        io.out << s.current << " (" << s.count << QString::fromUtf8("×) → ") << s.proposed << "\n";
        rows.emplace_back(s.current, s.proposed);
    }
    if (!apply)
        return status;
    const GenreApplyOutcome outcome = apply_genre_plan(files, genre_plan(rows));
    for (const QString& failure : outcome.failures)
        io.err << "selvane-cli: genres: " << failure << "\n";
    io.err.flush();
    for (const QString& line : outcome.noted)
        io.out << line;
    io.out << genre_norm_done(outcome.changed, int(outcome.failures.size()));
    return outcome.failures.isEmpty() ? status : kExitItemFailed;
}

const Registrar dupes_reg{{
    QStringLiteral("dupes"),
    QStringLiteral("dupes PATH..."),
    QStringLiteral("List files that are the same song by title and artist, however they are spelled."),
    QStringLiteral(
        "The key of a file is its title (its name without extension when the title is empty) and its\n"
        "artist, each decomposed (NFKD), lower-cased and reduced to letters and digits of any script:\n"
        "\"Café del Mar\" by \"Artist\" and \"cafe-del-mar\" by \"ARTIST!\" are one song. Prints the\n"
        "Duplicates window's summary and listing: per group \"  artist — title\", per file\n"
        "\"    name  (N KB)  folder\", an empty line after each group; or \"No duplicates found.\".\n"
        "Changes nothing. A folder stands for its audio files as the tag editor loads them.\n"
        "Exit status 1 when a PATH does not exist."),
    run_dupes,
}};

const Registrar genres_reg{{
    QStringLiteral("genres"),
    QStringLiteral("genres [--apply] PATH..."),
    QStringLiteral("Propose one title-cased spelling for genres that differ only in case; --apply writes them."),
    QStringLiteral(
        "Genres (blanks at both ends stripped) that are equal when lower-cased form a group; the spelling\n"
        "most files carry (the first one among equal counts) in title case is the proposal. Prints one\n"
        "line per spelling to change, \"current (N×) → proposed\", sorted by the current text.\n"
        "--apply writes the proposals into the files, keeping every other field and the cover, and\n"
        "prints \"Genre normalised: N file(s) changed\", after a \"  ✓ NAME – in ID3v2.3 nicht darstellbar,\n"
        "verworfen: ...\" line for each file whose old tag held frames that ID3v2.3 cannot hold; a file\n"
        "that cannot be written (formats other than MP3 and WAV) stays as it is and is named on\n"
        "standard error as \"PATH: RESULT\".\n"
        "A folder stands for its audio files as the tag editor loads them. Exit status 1 when a PATH\n"
        "does not exist or, with --apply, a file could not be written."),
    run_genres,
}};

} // namespace

} // namespace selvane::cli
