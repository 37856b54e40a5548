#include "exchange/dj_exports.h"

#include "audio/pcm_stream.h"
#include "core/file_meta.h"
#include "tags/mp3_duration.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>

namespace selvane {

namespace {

// A path with "/" between its parts; only Windows also separates with "\\"
// (elsewhere it may be part of a name).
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
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString stem(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString extension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

// One element line: indent, name, attributes in their order; `close` writes
// the empty-element form.
QString element(int depth, const char* name, const QList<std::pair<const char*, QString>>& attributes, bool close)
{
    QString line = QString(depth * 2, QLatin1Char(' ')) + QLatin1Char('<') + QLatin1String(name);
    for (const auto& [key, value] : attributes)
        line += QLatin1Char(' ') + QLatin1String(key) + QStringLiteral("=\"") + xml_attribute(value) +
            QLatin1Char('"');
    return line + (close ? QStringLiteral("/>") : QStringLiteral(">"));
}

QString end_element(int depth, const char* name)
{
    return QString(depth * 2, QLatin1Char(' ')) + QStringLiteral("</") + QLatin1String(name) + QLatin1Char('>');
}

} // namespace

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

QString xml_attribute(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\t': out += QStringLiteral("&#9;"); break;
        case '\n': out += QStringLiteral("&#10;"); break;
        case '\r': out += QStringLiteral("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

QString file_uri(const QString& path, PathForms forms)
{
    const bool windows = forms == PathForms::Windows;
    const QString absolute = slashed(path, forms);
    QString encoded;
    for (const char byte : absolute.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        // The colon of a drive ("C:") stays.
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~' || b == '/' || (windows && b == ':' && encoded.size() == 1))
            encoded += QLatin1Char(char(b));
        else
            encoded += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return (windows ? QStringLiteral("file:///") : QStringLiteral("file://localhost")) + encoded;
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

QString average_bpm(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return QString::number(ok && std::isfinite(v) ? v : 0.0, 'f', 2);
}

QByteArray rekordbox_xml(const QStringList& files, const TagSource& tags, PathForms forms)
{
    const QString n = QString::number(files.size());
    QStringList lines{QStringLiteral("<?xml version='1.0' encoding='utf-8'?>")};
    lines << element(0, "DJ_PLAYLISTS", {{"Version", QStringLiteral("1.0.0")}}, false);
    lines << element(1, "PRODUCT",
                     {{"Name", QStringLiteral("rekordbox")},
                      {"Version", QStringLiteral("6.0.0")},
                      {"Company", QStringLiteral("Pioneer DJ")}},
                     true);
    lines << element(1, "COLLECTION", {{"Entries", n}}, files.isEmpty());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files.at(i);
        const TagRecord r = tags(path);
        const QString name = file_name(path, forms);
        const QString title = r.value(QStringLiteral("title"));
        lines << element(2, "TRACK",
                         {{"TrackID", QString::number(i + 1)},
                          {"Name", title.isEmpty() ? stem(name) : title},
                          {"Artist", r.value(QStringLiteral("artist"))},
                          {"Composer", QString()},
                          {"Album", r.value(QStringLiteral("album"))},
                          {"Genre", r.value(QStringLiteral("genre"))},
                          {"Kind", extension(name).toUpper() + QStringLiteral(" File")},
                          {"TrackNumber", leading_whole_number(r.value(QStringLiteral("tracknumber")))},
                          {"Year", leading_whole_number(r.value(QStringLiteral("date")))},
                          {"AverageBpm", average_bpm(r.value(QStringLiteral("bpm")))},
                          {"Comments", r.value(QStringLiteral("comment"))},
                          {"PlayCount", QStringLiteral("0")},
                          {"Rating", QStringLiteral("0")},
                          {"Location", file_uri(path, forms)},
                          {"Tonality", r.value(QStringLiteral("key"))},
                          {"Mix", QString()}},
                         true);
    }
    if (!files.isEmpty())
        lines << end_element(1, "COLLECTION");
    lines << element(1, "PLAYLISTS", {}, false);
    lines << element(2, "NODE", {{"Type", QStringLiteral("0")}, {"Name", QStringLiteral("ROOT")}, {"Count", QStringLiteral("1")}},
                     false);
    lines << element(3, "NODE",
                     {{"Name", QStringLiteral("All Tracks")},
                      {"Type", QStringLiteral("1")},
                      {"KeyType", QStringLiteral("0")},
                      {"Entries", n}},
                     files.isEmpty());
    for (qsizetype i = 0; i < files.size(); ++i)
        lines << element(4, "TRACK", {{"Key", QString::number(i + 1)}}, true);
    if (!files.isEmpty())
        lines << end_element(3, "NODE");
    lines << end_element(2, "NODE") << end_element(1, "PLAYLISTS") << end_element(0, "DJ_PLAYLISTS");
    return lines.join(export_line_break(forms)).toUtf8();
}

TraktorLocation traktor_location(const QString& path, PathForms forms)
{
    const QString p = slashed(path, forms);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    TraktorLocation loc;
    loc.file = p.mid(slash + 1);
    QStringList folders = p.left(std::max<qsizetype>(slash, 0)).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (forms == PathForms::Windows) {
        loc.volume = folders.isEmpty() ? QString() : folders.takeFirst();
    } else if (folders.size() >= 2 && folders.first() == QLatin1String("Volumes")) {
        loc.volume = folders.at(1);
        folders = folders.mid(2);
    } else {
        loc.volume = QStringLiteral("Macintosh HD");
    }
    for (const QString& f : std::as_const(folders))
        loc.dir += QStringLiteral("/:") + f;
    loc.dir += QStringLiteral("/:");
    return loc;
}

qint64 file_size_of(const QString& path)
{
    QFileInfo info(path);
    return info.isFile() ? info.size() : -1;
}

bool traktor_nml(const QStringList& files, const TagSource& tags, QByteArray* document, QString* error,
                 const SizeSource& size, PathForms forms)
{
    const QString n = QString::number(files.size());
    QStringList lines{QStringLiteral("<?xml version='1.0' encoding='utf-8'?>")};
    lines << element(0, "NML", {{"VERSION", QStringLiteral("19")}}, false);
    lines << element(1, "HEAD",
                     {{"COMPANY", QStringLiteral("www.native-instruments.com")}, {"PROGRAM", QStringLiteral("Traktor Pro")}},
                     true);
    lines << element(1, "COLLECTION", {{"ENTRIES", n}}, files.isEmpty());
    QStringList keys;
    for (const QString& path : files) {
        const qint64 bytes = size(path);
        if (bytes < 0) {
            if (error) {
                // The system's words for why the file cannot be read.
                QFile f(path);
                *error = file_error(path, f.open(QIODevice::ReadOnly) ? qt_error_string(EIO) : f.errorString());
            }
            return false;
        }
        const TagRecord r = tags(path);
        const TraktorLocation loc = traktor_location(path, forms);
        keys << loc.key();
        const QString bpm = r.value(QStringLiteral("bpm"));
        lines << element(2, "ENTRY",
                         {{"TITLE", r.value(QStringLiteral("title"))}, {"ARTIST", r.value(QStringLiteral("artist"))}},
                         false);
        lines << element(3, "LOCATION",
                         {{"DIR", loc.dir}, {"FILE", loc.file}, {"VOLUME", loc.volume}, {"VOLUMEID", loc.volume}}, true);
        lines << element(3, "INFO",
                         {{"GENRE", r.value(QStringLiteral("genre"))}, {"FILESIZE", QString::number(bytes / 1024)}},
                         true);
        lines << element(3, "TEMPO",
                         {{"BPM", bpm.isEmpty() ? QStringLiteral("0") : bpm}, {"BPM_QUALITY", QStringLiteral("100")}},
                         true);
        lines << end_element(2, "ENTRY");
    }
    if (!files.isEmpty())
        lines << end_element(1, "COLLECTION");
    lines << element(1, "SETS", {}, true);
    lines << element(1, "PLAYLISTS", {}, false);
    lines << element(2, "NODE", {{"TYPE", QStringLiteral("FOLDER")}, {"NAME", QStringLiteral("$ROOT")}}, false);
    lines << element(3, "SUBNODES", {{"COUNT", QStringLiteral("1")}}, false);
    lines << element(4, "NODE", {{"TYPE", QStringLiteral("PLAYLIST")}, {"NAME", QStringLiteral("Alle Tracks")}}, false);
    lines << element(5, "PLAYLIST", {{"ENTRIES", n}, {"TYPE", QStringLiteral("LIST")}, {"UUID", QString()}},
                     files.isEmpty());
    for (const QString& key : std::as_const(keys)) {
        lines << element(6, "ENTRY", {}, false);
        lines << element(7, "PRIMARYKEY", {{"TYPE", QStringLiteral("TRACK")}, {"KEY", key}}, true);
        lines << end_element(6, "ENTRY");
    }
    if (!files.isEmpty())
        lines << end_element(5, "PLAYLIST");
    lines << end_element(4, "NODE") << end_element(3, "SUBNODES") << end_element(2, "NODE")
          << end_element(1, "PLAYLISTS") << end_element(0, "NML");
    *document = lines.join(export_line_break(forms)).toUtf8();
    return true;
}

long long sndfile_seconds(const QString& path)
{
    if (path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive)) {
        if (const auto seconds = mp3_seconds(path))
            return static_cast<long long>(*seconds);
    }
    const SoundInput input(path);
    if (!input.get() || input.rate() <= 0)
        return -1;
    return input.frames() / input.rate();
}

QByteArray serato_m3u(const QStringList& files, const TagSource& tags, const DurationSource& seconds, PathForms forms)
{
    QStringList lines{QStringLiteral("#EXTM3U")};
    for (const QString& path : files) {
        const TagRecord r = tags(path);
        const QString title = r.contains(QStringLiteral("title")) ? r.value(QStringLiteral("title"))
                                                                   : stem(file_name(path, forms));
        const QString artist = r.value(QStringLiteral("artist"));
        const QString shown = artist.isEmpty() ? title : artist + QStringLiteral(" - ") + title;
        lines << QStringLiteral("#EXTINF:%1,%2").arg(QString::number(seconds(path)), shown) << path;
    }
    return lines.join(export_line_break(forms)).toUtf8();
}

} // namespace selvane
