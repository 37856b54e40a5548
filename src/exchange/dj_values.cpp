/*
 * Turns paths and tag texts into the strings and numbers that the exported collections hold. Paths
 * go through slashed before they are split or encoded, bpm_value judges a tempo before either
 * format prints it, and record_key supplies the key that each format then spells its own way. Text
 * that cannot be read becomes a zero, an empty string or no value, so the caller gets a usable
 * answer instead of an error.
 */
#include "exchange/dj_values.h"

#include "tags/rating_input.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStringList>

#include <array>
#include <cmath>

namespace selvane {

PathForms host_forms()
{
#ifdef Q_OS_WIN
    return PathForms::Windows;
#else
    return PathForms::MacOS;
#endif
}

QString export_line_break(PathForms forms)
{
    return forms == PathForms::Windows ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

QString slashed(const QString& path, PathForms forms)
{
    if (forms != PathForms::Windows)
        return path;
    QString p = path;
    return p.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString file_name(const QString& path, PathForms forms)
{
    const QString p = slashed(path, forms);
    // Without a slash lastIndexOf gives -1, and -1 + 1 takes the whole text.
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString name_stem(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a hidden name, not an extension: ".mp3" stays whole, while
    // "Set.01.mp3" loses only its last part.
    return dot > 0 ? name.left(dot) : name;
}

QString file_uri(const QString& path, PathForms forms)
{
    const bool windows = forms == PathForms::Windows;
    QString absolute = slashed(path, forms);
    // A drive path is written after the host's slash: "file://localhost/C:/…".
    if (windows && !absolute.startsWith(QLatin1Char('/')))
        absolute.prepend(QLatin1Char('/'));
    // Its length also serves as the position test for the drive colon: after "/C" it is 2, so a
    // colon there stays and one further on becomes "%3A".
    QString encoded;
    // Works on UTF-8 bytes, not characters, so "é" becomes two escapes, "%C3%A9".
    for (const char byte : absolute.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        // The colon of a drive ("/C:") stays.
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~' || b == '/' || (windows && b == ':' && encoded.size() == 2))
            encoded += QLatin1Char(char(b));
        else
            encoded += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return QStringLiteral("file://localhost") + encoded;
}

QString leading_whole_number(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype n = 0;
    while (n < t.size() && t.at(n) >= QLatin1Char('0') && t.at(n) <= QLatin1Char('9'))
        ++n;
    if (n == 0)
        return QStringLiteral("0");
    // Leading zeros go ("03" → "3"); a run too long for a number stays digits.
    const QString digits = t.left(n);
    bool ok = false;
    const qulonglong v = digits.toULongLong(&ok);
    return ok ? QString::number(v) : digits;
}

std::optional<double> bpm_value(const QString& text)
{
    QString t = text.trimmed();
    // A decimal comma, as a German tagger writes it.
    if (t.count(QLatin1Char(',')) == 1 && !t.contains(QLatin1Char('.')))
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    // "1,234.5" is no tempo: no group separators.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(t, &ok);
    // The conversion also accepts "inf" and "nan", so a successful parse alone does not make a
    // tempo.
    if (!ok || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}

QString average_bpm(const QString& text)
{
    return QString::number(bpm_value(text).value_or(0.0), 'f', 2);
}

QString traktor_bpm(const QString& text)
{
    const auto v = bpm_value(text);
    return v ? QString::number(*v, 'f', 6) : QString();
}

QString rekordbox_tonality(const MusicalKey& key)
{
    static constexpr std::array<const char*, 12> names{"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    // The tonic indexes the names directly and must lie in 0 to 11, in semitones from C: 10 with
    // minor set gives "Bbm".
    return QLatin1String(names[std::size_t(key.tonic())]) + (key.minor() ? QStringLiteral("m") : QString());
}

int traktor_key_value(const MusicalKey& key)
{
    return key.tonic() + (key.minor() ? 12 : 0);
}

std::optional<MusicalKey> record_key(const TagRecord& record)
{
    return MusicalKey::parse(record.value(QStringLiteral("key")));
}

QString rekordbox_kind(const QString& file_name)
{
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 ? file_name.mid(dot + 1).toUpper() : QString();
    if (ext == QLatin1String("AIF"))
        return QStringLiteral("AIFF File");
    if (ext == QLatin1String("MP4") || ext == QLatin1String("AAC"))
        return QStringLiteral("M4A File");
    return ext + QStringLiteral(" File");
}

int rating_stars(const TagRecord& record)
{
    const auto rating = parse_rating(record.value(QStringLiteral("rating")));
    return rating && !rating->isEmpty() ? rating->toInt() : 0;
}

int rating_255(int stars)
{
    // Five stars reach the top of the scale, 5 × 51 = 255, and three give 153; the result stays
    // within it only for 0 to 5 stars.
    return stars * 51;
}

QString traktor_release_date(const QString& date)
{
    // Anchored only at the start, so a time after the date is ignored: "2019-05-01T12:00" gives
    // "2019/5/1". A day is read only after a month.
    static const QRegularExpression re(QStringLiteral("^(\\d{4})(?:-(\\d{1,2})(?:-(\\d{1,2}))?)?"));
    const QRegularExpressionMatch m = re.match(date.trimmed());
    if (!m.hasMatch())
        return {};
    const int month = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
    const int day = m.captured(3).isEmpty() ? 1 : m.captured(3).toInt();
    // "2019-13" fits the pattern but is refused here as a whole; the year is not kept on its own.
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return {};
    return QStringLiteral("%1/%2/%3").arg(m.captured(1).toInt()).arg(month).arg(day);
}

QString startup_volume_name()
{
#ifdef Q_OS_MACOS
    // The user may have renamed it; Traktor names the volume as Finder does.
    const QString name = QStorageInfo::root().name();
    if (!name.isEmpty())
        return name;
#endif
    return QStringLiteral("Macintosh HD");
}

TraktorLocation traktor_location(const QString& path, PathForms forms)
{
    const QString p = slashed(path, forms);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    TraktorLocation loc;
    loc.file = p.mid(slash + 1);
    // SkipEmptyParts drops the empty part before a leading slash. With no slash, or only one at
    // position 0, there are no folders and the directory ends up as "/:".
    QStringList folders = p.left(std::max<qsizetype>(slash, 0)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (forms == PathForms::Windows) {
        // "C:\Music\a.mp3" gives volume "C:", dir "/:Music/:" and file "a.mp3".
        loc.volume = folders.isEmpty() ? QString() : folders.takeFirst();
    } else if (folders.size() >= 2 && folders.first() == QLatin1String("Volumes")) {
        // "/Volumes/USB/Sets/a.mp3" gives volume "USB" and dir "/:Sets/:"; the first two parts
        // must leave the list, or the volume would appear in the folder as well.
        loc.volume = folders.at(1);
        folders = folders.mid(2);
    } else {
        loc.volume = startup_volume_name();
    }
    for (const QString& f : std::as_const(folders))
        loc.dir += QStringLiteral("/:") + f;
    loc.dir += QStringLiteral("/:");
    return loc;
}

} // namespace selvane
