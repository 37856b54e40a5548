#pragma once
// File names and tags in both directions, as data: artist and title guessed
// from a file's name, the new name a rename pattern gives a file, the plan
// over the loaded list, carrying a plan out without ever replacing a file, and
// the undo history of the runs. The window and the command line share all of
// it, so their log lines are the same.
#include "audio/log_sink.h"
#include "tags/tag_record.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace selvane {

// The fields a file's name gives (artist, title), each only when the name
// yields a non-empty text for it; other fields are never set from a name.
TagRecord name_tag_fields(const QString& path);

// Of the fields a name gives (`from_name`, as name_tag_fields answers), those
// a file holding `current` takes: a field it has no value for (blank counts as
// none), or with `overwrite` any field whose value differs. Empty when the
// file would stay as it is.
TagRecord name_tag_fill(const TagRecord& current, const TagRecord& from_name, bool overwrite);

// The tokens a rename pattern knows, in the order they are replaced.
const QStringList& RENAME_TOKENS();

// What stands in a file name between several values of one field.
inline const QString RENAME_VALUE_SEPARATOR = QStringLiteral(", ");

// A field's value as a name takes it: several values ("A/B", or "A / B")
// separated by RENAME_VALUE_SEPARATOR ("A, B"), blanks around them and empty
// ones dropped; a value without "/" as it is.
QString value_in_name(const QString& value);

// The name (without extension) that `pattern` gives a file with `tags`:
// tokens replaced by value_in_name of the field, characters that file
// systems refuse removed, blanks and dots trimmed at both ends. Empty when
// the result holds no letter, digit or underscore, so the file keeps its
// name.
QString rename_name(const QString& pattern, const TagRecord& tags);

struct RenamePair {
    QString from;
    QString to;
    bool operator==(const RenamePair&) const = default;
};

struct RenamePlan {
    enum class Why { NoName, Unchanged };
    struct LeftOut {
        QString path;
        Why why;
        bool operator==(const LeftOut&) const = default;
    };
    // In list order; every target lies in its file's own folder.
    QList<RenamePair> renames;
    QList<LeftOut> left_out;
};

using TagReader = std::function<TagRecord(const QString& path)>;

// The renames `pattern` (trimmed) asks for over `files`, in their order. An
// empty pattern plans nothing and leaves nothing out; callers that must tell
// it apart test the pattern first.
RenamePlan plan_renames(const QStringList& files, const QString& pattern, const TagReader& tags);

// One line of the preview: "  old  →  new" with the file names.
QString rename_preview_line(const RenamePair& rename);

struct RenameRun {
    // The renames performed, in order.
    QList<RenamePair> done;
    int skipped = 0;
};

// Carries the renames out one after another, each through
// move_file_no_replace (so a change of letter case alone works on a file
// system that ignores case). A file whose target is another existing file is
// skipped with the "target already exists" line, another failure with the
// error line (both name the file being renamed); the check and the rename are
// one step, so a target that appears meanwhile is never replaced.
RenameRun run_renames(const QList<RenamePair>& renames, const LogSink& log);

// The status texts after a run and after an undo; `steps` is the number of
// undo steps left in the history.
QString rename_status(int renamed, int skipped, qsizetype steps);
QString rename_undo_status(int renamed, int skipped, qsizetype steps);

// The undo history: one step per run that performed anything, newest last,
// at most kMaxSteps (the oldest goes).
class RenameHistory {
public:
    static constexpr qsizetype kMaxSteps = 20;

    // Records the renames one run performed; a run that performed none adds
    // no step.
    void record(const QList<RenamePair>& done);
    // Removes the newest step and returns the renames that undo it (empty
    // when the history is empty).
    QList<RenamePair> take_newest();

    qsizetype steps() const { return steps_.size(); }
    bool empty() const { return steps_.isEmpty(); }
    void clear() { steps_.clear(); }

private:
    // Each step as the performed (from, to) pairs in their order.
    QList<QList<RenamePair>> steps_;
};

} // namespace selvane
