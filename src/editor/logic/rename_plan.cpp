#include "editor/logic/rename_plan.h"

#include "audio/source_scan.h"
#include "core/file_move.h"
#include "i18n/catalogue.h"
#include "tags/tag_file.h"

#include <QFileInfo>

#include <algorithm>

namespace selvane {

namespace {

// Where a path's file name begins; Windows also takes back slashes.
qsizetype name_start(const QString& path)
{
    qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
    slash = std::max(slash, path.lastIndexOf(QLatin1Char('\\')));
#endif
    return slash + 1;
}

QString file_name(const QString& path)
{
    return path.mid(name_start(path));
}

// Characters that Windows refuses in names (and the separators of every
// system), with the control characters.
bool refused(QChar c)
{
    static constexpr QStringView kRefused = u"<>:\"/\\|?*";
    return c.unicode() < 0x20 || kRefused.contains(c);
}

bool trimmed_away(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('.');
}

// A letter, digit or underscore anywhere, in the Unicode sense (letters and
// numbers of every script; emoji and punctuation are none).
bool has_word_character(const QString& text)
{
    const QList<uint> points = text.toUcs4();
    return std::any_of(points.cbegin(), points.cend(),
                       [](uint c) { return c == '_' || QChar::isLetterOrNumber(char32_t(c)); });
}

// What stands between the values of a pattern: blanks, punctuation (the
// underscore too) and the few symbols people put there; never a token's brace.
bool separator_char(QChar c)
{
    if (c == QLatin1Char('{') || c == QLatin1Char('}'))
        return false;
    return c.isSpace() || c.isPunct() || QStringView(u"+~|&").contains(c);
}

QChar closing_bracket(QChar open)
{
    switch (open.unicode()) {
    case '(':
        return QLatin1Char(')');
    case '[':
        return QLatin1Char(']');
    default:
        return QChar();
    }
}

// Removes the token at [begin, end) of `name`, whose value is empty, with
// the separator that would otherwise stand next to nothing: brackets around
// it, the one after it at the start of the name, else the one before it.
// "{artist} - {title}" without an artist gives "{title}", not " - {title}".
void drop_empty_token(QString& name, qsizetype begin, qsizetype end)
{
    qsizetype before = begin;
    while (before > 0 && separator_char(name.at(before - 1)))
        --before;
    qsizetype after = end;
    while (after < name.size() && separator_char(name.at(after)))
        ++after;
    if (begin > before && end < after) {
        const QChar close = closing_bracket(name.at(begin - 1));
        if (!close.isNull() && name.at(end) == close) {
            qsizetype open = begin - 1;
            while (open > before && name.at(open - 1).isSpace())
                --open;
            name.remove(open, end + 1 - open);
            return;
        }
    }
    if (before == 0 && after < name.size())
        name.remove(begin, after - begin);
    else if (before < begin)
        name.remove(before, end - before);
    else
        name.remove(begin, end - begin);
}

// Something is at `path`, a link to nothing included.
bool present(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

TagRecord name_tag_fields(const QString& path)
{
    const auto [artist, title] = _parse_filename(file_stem(file_name(path)));
    TagRecord fields;
    if (!artist.isEmpty())
        fields.insert(QStringLiteral("artist"), artist);
    if (!title.isEmpty())
        fields.insert(QStringLiteral("title"), title);
    return fields;
}

TagRecord name_tag_fill(const TagRecord& current, const TagRecord& from_name, bool overwrite)
{
    TagRecord fill;
    for (auto it = from_name.cbegin(); it != from_name.cend(); ++it) {
        const QString now = current.value(it.key());
        if (now.trimmed().isEmpty() || (overwrite && now != it.value()))
            fill.insert(it.key(), it.value());
    }
    return fill;
}

const QStringList& RENAME_TOKENS()
{
    static const QStringList tokens{QStringLiteral("title"), QStringLiteral("artist"),      QStringLiteral("album"),
                                    QStringLiteral("albumartist"), QStringLiteral("date"), QStringLiteral("tracknumber"),
                                    QStringLiteral("genre"),       QStringLiteral("bpm")};
    return tokens;
}

QString value_in_name(const QString& value)
{
    // "/" joins several values ("A/B", as ID3v2.3 holds them and the readers
    // join them); removed with the other refused characters, two artists
    // would run together as "AB". Empty values are none, as the readers
    // take them.
    if (!value.contains(QLatin1Char('/')))
        return value;
    QStringList values;
    for (const QString& part : value.split(QLatin1Char('/'))) {
        if (const QString v = part.trimmed(); !v.isEmpty())
            values << v;
    }
    return values.join(RENAME_VALUE_SEPARATOR);
}

QString rename_name(const QString& pattern, const TagRecord& tags)
{
    // Each token over the result of the one before, so a value that holds
    // a later token's text has it replaced too.
    QString name = pattern;
    for (const QString& key : RENAME_TOKENS()) {
        const QString token = QLatin1Char('{') + key + QLatin1Char('}');
        const QString value = value_in_name(tags.value(key));
        if (!value.trimmed().isEmpty()) {
            name.replace(token, value);
            continue;
        }
        for (qsizetype at = name.indexOf(token); at >= 0; at = name.indexOf(token))
            drop_empty_token(name, at, at + token.size());
    }
    name.removeIf(refused);
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && trimmed_away(name.at(begin)))
        ++begin;
    while (end > begin && trimmed_away(name.at(end - 1)))
        --end;
    name = name.mid(begin, end - begin);
    return has_word_character(name) ? name : QString();
}

RenamePlan plan_renames(const QStringList& files, const QString& pattern, const TagReader& tags)
{
    RenamePlan plan;
    const QString trimmed = pattern.trimmed();
    if (trimmed.isEmpty())
        return plan;
    for (const QString& path : files) {
        const QString name = rename_name(trimmed, tags(path));
        if (name.isEmpty()) {
            plan.left_out.append({path, RenamePlan::Why::NoName});
            continue;
        }
        const qsizetype start = name_start(path);
        // Separators were removed and leading dots trimmed: the new name
        // stays in the file's folder.
        const QString to = path.left(start) + name + file_suffix(path.mid(start));
        // Only the very same spelling is no change: a name whose letter case
        // alone differs is a rename the user asked for, also where the file
        // system ignores case.
        if (to == path)
            plan.left_out.append({path, RenamePlan::Why::Unchanged});
        else
            plan.renames.append({path, to});
    }
    return plan;
}

QString rename_preview_line(const RenamePair& rename)
{
    return QStringLiteral("  ") + file_name(rename.from) + QStringLiteral("  \u2192  ") + file_name(rename.to);
}

RenameRun run_renames(const QList<RenamePair>& renames, const LogSink& log)
{
    RenameRun run;
    for (const RenamePair& r : renames) {
        QString error;
        if (move_file_no_replace(r.from, r.to, &error)) {
            run.done.append(r);
            continue;
        }
        ++run.skipped;
        const QString name = file_name(r.from);
        // A new spelling of the file's own name is no other file, even where
        // the system finds it under both.
        if (present(r.to) && !same_file_other_case(r.from, r.to))
            log(_(QStringLiteral("log_skip_exists"), {{QStringLiteral("name"), name}}));
        else
            log(_(QStringLiteral("log_error_file"), {{QStringLiteral("name"), name}, {QStringLiteral("exc"), error}}));
    }
    return run;
}

namespace {

QString status_text(const QString& key, const QString& steps_key, int renamed, int skipped, qsizetype steps)
{
    QString text = _(key, {{QStringLiteral("ok"), renamed}});
    if (skipped > 0)
        text += _(QStringLiteral(", n_skipped"), {{QStringLiteral("n"), skipped}});
    if (steps > 0)
        text += _(steps_key, {{QStringLiteral("n"), qlonglong(steps)}});
    return text;
}

} // namespace

QString rename_status(int renamed, int skipped, qsizetype steps)
{
    return status_text(QStringLiteral("rename_done"), QStringLiteral("rename_undo_steps"), renamed, skipped, steps);
}

QString rename_undo_status(int renamed, int skipped, qsizetype steps)
{
    return status_text(QStringLiteral("rename_undo_done"), QStringLiteral("rename_undo_remaining"), renamed, skipped,
                       steps);
}

void RenameHistory::record(const QList<RenamePair>& done)
{
    if (done.isEmpty())
        return;
    steps_.append(done);
    while (steps_.size() > kMaxSteps)
        steps_.removeFirst();
}

QList<RenamePair> RenameHistory::take_newest()
{
    if (steps_.isEmpty())
        return {};
    const QList<RenamePair> step = steps_.takeLast();
    // Backwards: a file of the run may have taken the name another one gave
    // up earlier in it, and that name is free again only once the later
    // rename is undone.
    QList<RenamePair> back;
    back.reserve(step.size());
    for (auto it = step.crbegin(); it != step.crend(); ++it)
        back.append({it->to, it->from});
    return back;
}

} // namespace selvane
