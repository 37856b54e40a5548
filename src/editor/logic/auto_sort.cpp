#include "editor/logic/auto_sort.h"

#include "core/file_meta.h"
#include "core/file_move.h"
#include "i18n/catalogue.h"
#include "tags/writer_lines.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace selvane {

namespace {

QString or_else(const QString& value, const QString& fallback)
{
    return value.isEmpty() ? fallback : value;
}

// The name without its last extension.
QString stem(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// The folders that making `folder` creates, deepest first: those missing
// below `destination`.
QStringList missing_folders(const QString& folder, const QString& destination)
{
    QStringList missing;
    for (QString at = QDir::cleanPath(folder); lies_below(at, destination) && !QFileInfo(at).exists();
         at = QFileInfo(at).absolutePath())
        missing << at;
    return missing;
}

// Removes the folders (deepest first) as long as each is empty: what a
// failed step made and left unused. A folder that holds anything stops it.
void remove_if_empty(const QStringList& folders)
{
    for (const QString& folder : folders)
        if (!QDir().rmdir(folder))
            return;
}

bool make_folder(const QString& folder, QString* error)
{
    errno = 0;
    if (QDir().mkpath(folder))
        return true;
    *error = errno ? file_error(folder, errno) : file_error(folder, QStringLiteral("cannot create the folder"));
    return false;
}

} // namespace

QString sort_clean(const QString& value)
{
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString out = value;
    for (QChar& c : out)
        if (c.unicode() < 0x20 || forbidden.contains(c))
            c = QLatin1Char('_');
    const auto trimmed = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); };
    qsizetype begin = 0;
    qsizetype end = out.size();
    while (begin < end && trimmed(out.at(begin)))
        ++begin;
    while (end > begin && trimmed(out.at(end - 1)))
        --end;
    out = out.mid(begin, end - begin);
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString fill_sort_pattern(const QString& pattern, const TagRecord& tags, const QString& path)
{
    QString out = pattern;
    // The folder for a missing value is named in the interface language.
    const QString unknown = _(QStringLiteral("auto_sort_unknown"));
    out.replace(QStringLiteral("{genre}"), sort_clean(or_else(tags.value(QStringLiteral("genre")), unknown)));
    out.replace(QStringLiteral("{artist}"), sort_clean(or_else(tags.value(QStringLiteral("artist")), unknown)));
    out.replace(QStringLiteral("{year}"), sort_clean(tags.value(QStringLiteral("date"))));
    out.replace(QStringLiteral("{title}"), sort_clean(or_else(tags.value(QStringLiteral("title")), stem(path))));
    return out;
}

QStringList sort_folder_levels(const QString& pattern, const TagRecord& tags, const QString& path)
{
    QString filled = fill_sort_pattern(pattern, tags, path);
    filled.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList levels;
    for (const QString& level : filled.split(QLatin1Char('/'))) {
        const bool only_dots_and_blanks =
            std::all_of(level.begin(), level.end(), [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); });
        if (!only_dots_and_blanks)
            levels << level;
    }
    return levels;
}

bool lies_below(const QString& path, const QString& folder)
{
    QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString inner = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return inner.size() > base.size() && inner.startsWith(base);
}

std::vector<SortStep> auto_sort_plan(const QStringList& files, const QString& destination, const QString& pattern,
                                     const TagSource& tags)
{
    const QString used = or_else(pattern.trimmed(), QString::fromUtf16(DEFAULT_SORT_PATTERN));
    std::vector<SortStep> plan;
    plan.reserve(files.size());
    for (const QString& file : files) {
        QStringList parts{destination};
        parts << sort_folder_levels(used, tags(file), file) << QFileInfo(file).fileName();
        plan.push_back({file, QDir::cleanPath(parts.join(QLatin1Char('/'))), destination});
    }
    return plan;
}

QString auto_sort_preview_header(int n, SortMode mode)
{
    return _(mode == SortMode::Move ? QStringLiteral("auto_sort_preview_header_move")
                                    : QStringLiteral("auto_sort_preview_header_copy"),
             {{QStringLiteral("n"), n}});
}

QString auto_sort_execute_text(SortMode mode)
{
    return _(mode == SortMode::Move ? QStringLiteral("auto_sort_execute_move")
                                    : QStringLiteral("auto_sort_execute_copy"));
}

QString auto_sort_preview_text(const std::vector<SortStep>& plan)
{
    QString text;
    for (const SortStep& step : plan)
        text += QStringLiteral("  ") + QFileInfo(step.source).fileName() + QStringLiteral("\n    → ") +
                QDir::toNativeSeparators(step.target) + QLatin1Char('\n');
    return text;
}

SortOutcome run_auto_sort(const std::vector<SortStep>& plan, SortMode mode)
{
    SortOutcome outcome;
    for (const SortStep& step : plan) {
        QString error;
        // The plan's levels cannot climb out, but nothing is moved on that
        // promise alone: a step from elsewhere is checked the same way.
        if (!lies_below(step.target, step.destination)) {
            ++outcome.errors;
            outcome.failures << file_error(step.source, QStringLiteral("its target %1 lies outside the destination %2, "
                                                                       "the file was left in place")
                                                            .arg(step.target, step.destination));
            outcome.unplaced.push_back(step);
            continue;
        }
        const QString folder = QFileInfo(step.target).absolutePath();
        const QStringList made = missing_folders(folder, step.destination);
        bool ok = make_folder(folder, &error);
        if (ok && same_file(step.source, step.target)) {
            // Already in place: nothing to move, and a copy onto itself is no copy.
            ok = mode == SortMode::Move;
            if (!ok)
                error = file_error(step.target, EEXIST);
        } else if (ok) {
            ok = mode == SortMode::Move ? move_file_no_replace(step.source, step.target, &error)
                                        : copy_file_no_replace(step.source, step.target, &error);
        }
        if (ok) {
            ++outcome.done;
            outcome.placed.push_back(step);
        } else {
            ++outcome.errors;
            outcome.failures << error;
            outcome.unplaced.push_back(step);
            remove_if_empty(made);
        }
    }
    return outcome;
}

QString auto_sort_failure_lines(const SortOutcome& outcome)
{
    QString lines;
    for (std::size_t i = 0; i < outcome.unplaced.size(); ++i)
        lines += tool_failure_line(QFileInfo(outcome.unplaced[i].source).fileName(), outcome.failures.at(qsizetype(i)));
    return lines;
}

QStringList auto_sort_failure_texts(const SortOutcome& outcome)
{
    QStringList texts;
    for (std::size_t i = 0; i < outcome.unplaced.size(); ++i) {
        const QString& source = outcome.unplaced[i].source;
        const QString& reason = outcome.failures.at(qsizetype(i));
        texts << (reason.startsWith(source + QStringLiteral(": ")) ? reason : source + QStringLiteral(": ") + reason);
    }
    return texts;
}

QString auto_sort_summary(const SortOutcome& outcome, SortMode mode)
{
    QString text = _(mode == SortMode::Move ? QStringLiteral("log_autosort_moved") : QStringLiteral("log_autosort_copied"),
                     {{QStringLiteral("done"), outcome.done}});
    if (outcome.errors > 0)
        text += _(QStringLiteral("log_errors_comma"), {{QStringLiteral("n"), outcome.errors}});
    return text + QLatin1Char('\n');
}

} // namespace selvane
