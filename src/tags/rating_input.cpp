#include "tags/rating_input.h"

#include <algorithm>

namespace selvane {

namespace {

const QString kRating = QStringLiteral("rating");
const QString kRefusedBefore = QStringLiteral("Bewertung \u201E");
const QString kRefusedAfter = QStringLiteral("\u201C ungültig (erlaubt: 1\u20135)");

} // namespace

std::optional<QString> parse_rating(const QString& input)
{
    const QString text = input.trimmed();
    if (text.isEmpty())
        return QString();
    const QChar digit = text.front();
    if (digit < QLatin1Char('1') || digit > QLatin1Char('5'))
        return std::nullopt;
    if (text.size() == 1)
        return QString(digit);
    // A spreadsheet writes a whole number as "4,0" or "4.00"; any other
    // fraction would be part of a star, which the tag cannot hold.
    const QStringView fraction = QStringView(text).mid(1);
    const bool zero_fraction =
        fraction.size() >= 2 && (fraction.front() == QLatin1Char('.') || fraction.front() == QLatin1Char(',')) &&
        std::all_of(fraction.begin() + 1, fraction.end(), [](QChar c) { return c == QLatin1Char('0'); });
    if (!zero_fraction)
        return std::nullopt;
    return QString(digit);
}

QString rating_refused_text(const QString& input)
{
    return kRefusedBefore + input.trimmed() + kRefusedAfter;
}

std::optional<QString> refused_rating_input(const QString& text)
{
    if (!text.startsWith(kRefusedBefore) || !text.endsWith(kRefusedAfter) ||
        text.size() < kRefusedBefore.size() + kRefusedAfter.size())
        return std::nullopt;
    return text.mid(kRefusedBefore.size(), text.size() - kRefusedBefore.size() - kRefusedAfter.size());
}

std::optional<QString> settle_rating(TagRecord& record)
{
    const auto it = record.find(kRating);
    if (it == record.end())
        return std::nullopt;
    const std::optional<QString> rating = parse_rating(*it);
    if (!rating)
        return rating_refused_text(*it);
    *it = *rating;
    return std::nullopt;
}

} // namespace selvane
