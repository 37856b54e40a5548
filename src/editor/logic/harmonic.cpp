#include "editor/logic/harmonic.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace selvane {

std::optional<MusicalKey> tag_key(const QString& key_text)
{
    return MusicalKey::parse(key_text);
}

QString _lighten(const QString& colour, double factor)
{
    if (colour.size() != 7 || !colour.startsWith(QLatin1Char('#')))
        return colour;
    QString out = QStringLiteral("#");
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int c = colour.mid(1 + 2 * i, 2).toInt(&ok, 16);
        if (!ok)
            return colour;
        const int lifted = static_cast<int>(c + (255 - c) * factor);
        out += QStringLiteral("%1").arg(std::clamp(lifted, 0, 255), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

namespace {

// Relative luminance of "#RRGGBB" after WCAG 2.
double luminance(const QString& colour)
{
    double sum = 0.0;
    const double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i) {
        const double c = colour.mid(1 + 2 * i, 2).toInt(nullptr, 16) / 255.0;
        const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        sum += weights[i] * linear;
    }
    return sum;
}

} // namespace

double contrast_ratio(const QString& a, const QString& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString text_colour_on(const QString& background, const QString& dark)
{
    const QString white = QStringLiteral("#FFFFFF");
    return contrast_ratio(dark, background) >= contrast_ratio(white, background) ? dark : white;
}

WheelCounts wheel_counts(const QStringList& files, const TagSource& tags)
{
    WheelCounts counts;
    for (const QString& path : files) {
        const auto key = tag_key(tags(path).value(QStringLiteral("key")));
        if (key) {
            ++counts.by_code[key->to_camelot()];
            ++counts.with_key;
        } else {
            ++counts.without_key;
        }
    }
    return counts;
}

namespace wheel {

double sector_start(int number)
{
    return 90.0 - (number - 1) * 30.0;
}

double middle_direction(int number)
{
    return (number - 1) * 30.0 + 15.0 - 90.0;
}

QPointF point_at(double radius, double direction_degrees)
{
    const double rad = direction_degrees * std::numbers::pi / 180.0;
    return {CENTRE + radius * std::cos(rad), CENTRE + radius * std::sin(rad)};
}

} // namespace wheel

bool CamKey::operator<(const CamKey& o) const
{
    if (number != o.number)
        return number < o.number;
    if (letter != o.letter)
        return letter < o.letter;
    // Code point order, so upper case comes before lower case.
    return name < o.name;
}

CamKey _cam_key(const QString& path, const QString& key_text)
{
    CamKey key;
    key.name = QFileInfo(path).fileName();
    if (const auto found = tag_key(key_text)) {
        key.number = found->camelot_number();
        key.letter = found->minor() ? 1 : 0;
    }
    return key;
}

QStringList harmonic_order(const QStringList& files, const TagSource& tags)
{
    std::vector<std::pair<CamKey, QString>> keyed;
    keyed.reserve(static_cast<size_t>(files.size()));
    for (const QString& path : files)
        keyed.emplace_back(_cam_key(path, tags(path).value(QStringLiteral("key"))), path);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    out.reserve(files.size());
    for (auto& [key, path] : keyed)
        out << path;
    return out;
}

} // namespace selvane
