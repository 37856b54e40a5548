#include "cli/audio_jobs.h"

#include "editor/logic/harmonic.h"
#include "tags/tag_file.h"

namespace selvane::cli {

namespace {

int run_harmonic(const QStringList& args, Io& io)
{
    const ParsedArgs parsed = parse_args(args, {});
    if (parsed.paths.isEmpty())
        throw UsageError(QStringLiteral("harmonic needs at least one PATH"));
    bool missing = false;
    const QStringList files = editor_files(parsed.paths, io, &missing);
    // Each file is read once, for the order and for its printed code.
    QHash<QString, TagRecord> records;
    const TagSource read = indexed_tags(files);
    const TagSource tags = [&records, &read](const QString& path) {
        auto it = records.constFind(path);
        if (it == records.constEnd())
            it = records.insert(path, read(path));
        return *it;
    };
    for (const QString& path : harmonic_order(files, tags)) {
        const auto key = tag_key(tags(path).value(QStringLiteral("key")));
        io.out << tsv_line({key ? key->to_camelot() : QStringLiteral("-"), path}) << '\n';
    }
    return missing ? kExitItemFailed : kExitOk;
}

const Registrar reg{{
    QStringLiteral("harmonic"),
    QStringLiteral("harmonic PATH..."),
    QStringLiteral("List audio files in harmonic order by the Camelot codes of their key tags."),
    QStringLiteral("Prints one line per file: its Camelot code (\"-\" when the key tag has none), a tab and\n"
                   "its path, in the order of the tag editor's harmonic sort: 1B, 1A, 2B, 2A ... 12B, 12A,\n"
                   "then the files without a key; within one code by file name. A key tag may be written\n"
                   "in any notation: musical (\"Am\", \"A minor\", \"Ebm\", \"a\" for A minor), Camelot\n"
                   "(\"8A\", \"08A\") or Open Key (\"1m\", \"6d\"); a text that names no key counts as none.\n"
                   "Nothing is written.\n"
                   "  PATH  an audio file, or a folder: its files as the tag editor loads them\n"
                   "Exit status 1 when a PATH does not exist (the others are still listed)."),
    run_harmonic,
}};

} // namespace

} // namespace selvane::cli
