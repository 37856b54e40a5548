#include "editor/logic/cleanup.h"

#include "i18n/catalogue.h"
#include "tags/writer_lines.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace selvane {

namespace {

// The file name without its last extension: "Mix.2024.mp3" -> "Mix.2024".
QString name_without_extension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

bool is_cased(char32_t c)
{
    return QChar::isUpper(c) || QChar::isLower(c) || QChar::isTitleCase(c);
}

// Code-point order; QString's own comparison orders UTF-16 units, which puts
// characters beyond the first plane before U+E000..U+FFFF.
bool code_point_less(const QString& a, const QString& b)
{
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

} // namespace

QString _norm(const QString& text)
{
    // Marks are neither letters nor digits, so the one filter drops them too.
    QString out;
    for (const uint c : text.normalized(QString::NormalizationForm_KD).toLower().toUcs4())
        if (QChar::isLetterOrNumber(c))
            out.append(QString::fromUcs4(reinterpret_cast<const char32_t*>(&c), 1));
    return out;
}

QString duplicate_key(const QString& path, const TagRecord& record)
{
    QString title = record.value(QStringLiteral("title"));
    if (title.isEmpty())
        title = name_without_extension(path);
    return _norm(title) + QLatin1Char('|') + _norm(record.value(QStringLiteral("artist")));
}

std::vector<DuplicateGroup> duplicate_groups(const QStringList& files, const TagSource& tags)
{
    std::vector<DuplicateGroup> groups;
    QHash<QString, size_t> by_key;
    for (const QString& path : files) {
        const TagRecord record = tags(path);
        const QString key = duplicate_key(path, record);
        const auto found = by_key.constFind(key);
        if (found == by_key.cend()) {
            by_key.insert(key, groups.size());
            groups.push_back({{path, record}});
        } else {
            groups[*found].push_back({path, record});
        }
    }
    std::erase_if(groups, [](const DuplicateGroup& g) { return g.size() < 2; });
    return groups;
}

int duplicate_file_count(const std::vector<DuplicateGroup>& groups)
{
    int total = 0;
    for (const DuplicateGroup& g : groups)
        total += int(g.size());
    return total;
}

QString duplicates_summary(const std::vector<DuplicateGroup>& groups)
{
    return _(QStringLiteral("dupes_summary"),
             {{QStringLiteral("groups"), int(groups.size())}, {QStringLiteral("total"), duplicate_file_count(groups)}});
}

QString duplicates_listing(const std::vector<DuplicateGroup>& groups)
{
    QString text;
    for (const DuplicateGroup& group : groups) {
        const DuplicateFile& first = group.front();
        QString title = first.record.value(QStringLiteral("title"));
        if (title.isEmpty())
            title = name_without_extension(first.path);
        text += QStringLiteral("  ") + first.record.value(QStringLiteral("artist")) + QString::fromUtf8(" — ") +
                title + QLatin1Char('\n');
        for (const DuplicateFile& file : group) {
            const QFileInfo info(file.path);
            const QString size =
                info.exists() ? QStringLiteral("(%1 KB)").arg(info.size() / 1024) : QString::fromUtf8("(—)");
            text += QStringLiteral("    ") + info.fileName() + QStringLiteral("  ") + size + QStringLiteral("  ") +
                    QDir::toNativeSeparators(info.path()) + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    return text;
}

std::vector<GenreGroup> genre_groups(const QStringList& files, const TagSource& tags)
{
    std::vector<GenreGroup> groups;
    QHash<QString, size_t> by_lower;
    for (const QString& path : files) {
        const QString genre = tags(path).value(QStringLiteral("genre")).trimmed();
        if (genre.isEmpty())
            continue;
        const QString lower = genre.toLower();
        const auto found = by_lower.constFind(lower);
        if (found == by_lower.cend()) {
            by_lower.insert(lower, groups.size());
            groups.push_back({{genre, 1}});
            continue;
        }
        GenreGroup& group = groups[*found];
        const auto variant =
            std::find_if(group.begin(), group.end(), [&](const GenreVariant& v) { return v.text == genre; });
        if (variant == group.end())
            group.push_back({genre, 1});
        else
            ++variant->count;
    }
    return groups;
}

const GenreVariant& canonical_variant(const GenreGroup& group)
{
    // max_element keeps the first of equal maxima.
    return *std::max_element(group.begin(), group.end(),
                             [](const GenreVariant& a, const GenreVariant& b) { return a.count < b.count; });
}

QString genre_title_case(const QString& text)
{
    QList<uint> out = text.toUcs4();
    const auto apostrophe = [](uint c) { return c == '\'' || c == 0x2019; };
    qsizetype i = 0;
    while (i < out.size()) {
        if (!is_cased(out[i])) {
            ++i;
            continue;
        }
        // One word: a run of cased letters.
        qsizetype end = i;
        bool all_upper = true;
        while (end < out.size() && is_cased(out[end])) {
            all_upper = all_upper && QChar::isUpper(char32_t(out[end]));
            ++end;
        }
        // "EDM", "UK", "DJ": short words in capitals are abbreviations.
        if (all_upper && end - i <= 4) {
            i = end;
            continue;
        }
        // "80s", "Drum'n'Bass": a letter after a digit or an apostrophe is
        // part of the word before and stays as typed.
        const bool joined = i > 0 && (QChar::isDigit(char32_t(out[i - 1])) || apostrophe(out[i - 1]));
        if (!joined)
            out[i] = QChar::toTitleCase(char32_t(out[i]));
        for (qsizetype k = i + 1; k < end; ++k)
            out[k] = QChar::toLower(char32_t(out[k]));
        i = end;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(out.constData()), out.size());
}

std::vector<GenreSuggestion> genre_suggestions(const std::vector<GenreGroup>& groups)
{
    std::vector<GenreSuggestion> suggestions;
    for (const GenreGroup& group : groups) {
        // One spelling alone is the user's choice, not a variant to unify.
        if (group.size() < 2)
            continue;
        const QString proposed = genre_title_case(canonical_variant(group).text);
        for (const GenreVariant& v : group)
            if (v.text != proposed)
                suggestions.push_back({v.text, v.count, proposed});
    }
    std::sort(suggestions.begin(), suggestions.end(),
              [](const GenreSuggestion& a, const GenreSuggestion& b) { return code_point_less(a.current, b.current); });
    return suggestions;
}

QString genre_row_label(const GenreSuggestion& suggestion)
{
    return QStringLiteral("%1  (%2×)").arg(suggestion.current).arg(suggestion.count);
}

GenrePlan genre_plan(const std::vector<std::pair<QString, QString>>& rows)
{
    GenrePlan plan;
    for (const auto& [current, entry] : rows) {
        const QString next = entry.trimmed();
        if (!next.isEmpty() && next != current)
            plan.emplace_back(current, next);
    }
    return plan;
}

std::optional<QString> planned_genre(const GenrePlan& plan, const QString& genre)
{
    const QString stripped = genre.trimmed();
    for (const auto& [current, next] : plan)
        if (current == stripped)
            return next;
    return std::nullopt;
}

GenreApplyOutcome apply_genre_plan(const QStringList& files, const GenrePlan& plan)
{
    GenreApplyOutcome outcome;
    if (plan.empty())
        return outcome;
    for (const QString& path : files) {
        if (!planned_genre(plan, read_tags(path).value(QStringLiteral("genre"))))
            continue;
        const TagSaveResult result = update_tags(path, [&](TagRecord& record, Cover&) {
            // Planned against the genre as it is now, which another writer
            // may have changed since the list was read.
            if (const auto next = planned_genre(plan, record.value(QStringLiteral("genre"))))
                record.insert(QStringLiteral("genre"), *next);
            return std::optional<QString>();
        });
        outcome.written << path;
        if (!result.saved()) {
            outcome.failures << path + QStringLiteral(": ") + shown_message(result);
            outcome.failed_lines << tool_failure_line(QFileInfo(path).fileName(), shown_message(result));
            continue;
        }
        ++outcome.changed;
        if (!result.note().isEmpty())
            outcome.noted << tool_saved_line(QFileInfo(path).fileName(), result);
    }
    return outcome;
}

QString genre_norm_done(int changed, int errors)
{
    QString text = _(QStringLiteral("log_genre_norm_done"), {{QStringLiteral("n"), changed}});
    if (errors == 0)
        return text;
    const bool broken = text.endsWith(QLatin1Char('\n'));
    if (broken)
        text.chop(1);
    text += _(QStringLiteral("log_errors_comma"), {{QStringLiteral("n"), errors}});
    return broken ? text + QLatin1Char('\n') : text;
}

} // namespace selvane
