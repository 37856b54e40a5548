#include "audio/params.h"

#include <QRegularExpression>

#include <cmath>

namespace selvane {

std::optional<double> parse_level(const QString& text)
{
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    QString s = text;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    s = s.trimmed();
    if (!number.match(s).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = s.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> parse_target(const QString& text)
{
    const std::optional<double> value = parse_level(text);
    if (!value || *value < MIN_TARGET_LUFS || *value > MAX_TARGET_LUFS)
        return std::nullopt;
    return value;
}

std::optional<double> parse_ceiling(const QString& text)
{
    const std::optional<double> value = parse_level(text);
    if (!value || *value < MIN_CEILING_DB || *value > MAX_CEILING_DB)
        return std::nullopt;
    return value;
}

} // namespace selvane
