#include "tags/general_reader.h"
#include "core/file_access.h"

#include "tags/mp3_duration.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <cmath>

namespace selvane {

namespace {


QString qstr(const TagLib::String& s)
{
    return QString::fromUtf8(s.toCString(true));
}

// The first value of an additional field, empty when absent.
QString field(const TagLib::PropertyMap& map, const char* name)
{
    const auto it = map.find(name);
    if (it == map.end() || it->second.isEmpty())
        return {};
    return qstr(it->second.front());
}

QString first_of(const TagLib::PropertyMap& map, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        QString v = field(map, name);
        if (!v.isEmpty())
            return v;
    }
    return {};
}

} // namespace

TagLib::FileRef _taglib_open(const QString& path, bool audio_properties)
{
#ifdef Q_OS_WIN
    const TagLib::FileName name(reinterpret_cast<const wchar_t*>(ready_for_reading(path).utf16()));
#else
    const QByteArray encoded = QFile::encodeName(ready_for_reading(path));
    const TagLib::FileName name(encoded.constData());
#endif
    return TagLib::FileRef(name, audio_properties, TagLib::AudioProperties::Average);
}

std::optional<TagRecord> _tinytag_read(const QString& path)
{
    const TagLib::FileRef ref = _taglib_open(path, false);
    if (ref.isNull() || !ref.tag())
        return std::nullopt;
    const TagLib::Tag* tag = ref.tag();
    const TagLib::PropertyMap map = ref.file()->properties();
    TagRecord r;
    for (const QString& key : ID3_FIELDS())
        r.insert(key, QString());
    r[QStringLiteral("title")] = qstr(tag->title());
    r[QStringLiteral("artist")] = qstr(tag->artist());
    r[QStringLiteral("album")] = qstr(tag->album());
    r[QStringLiteral("albumartist")] = field(map, "ALBUMARTIST");
    r[QStringLiteral("genre")] = qstr(tag->genre());
    r[QStringLiteral("comment")] = qstr(tag->comment());
    // The date as the file holds it ("2021-05-03" stays whole), else the year.
    QString date = field(map, "DATE");
    if (date.isEmpty() && tag->year() > 0)
        date = QString::number(tag->year());
    r[QStringLiteral("date")] = date;
    if (tag->track() > 0)
        r[QStringLiteral("tracknumber")] = QString::number(tag->track());
    r[QStringLiteral("bpm")] = _whole_bpm(field(map, "BPM"));
    r[QStringLiteral("key")] = first_of(map, {"INITIALKEY", "KEY"});
    // TagLib names the publisher LABEL; other writers leave PUBLISHER or TPUB.
    r[QStringLiteral("publisher")] = first_of(map, {"LABEL", "PUBLISHER", "TPUB"}).trimmed();
    r[QStringLiteral("composer")] = field(map, "COMPOSER").trimmed();
    return r;
}

QString _format_duration(double seconds)
{
    const auto whole = static_cast<long long>(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// The playing time TagLib reports; none when unknown or zero.
std::optional<double> taglib_seconds(const TagLib::FileRef& ref)
{
    if (ref.isNull() || !ref.audioProperties() || ref.audioProperties()->lengthInMilliseconds() <= 0)
        return std::nullopt;
    return ref.audioProperties()->lengthInMilliseconds() / 1000.0;
}

bool is_mp3(const QString& path)
{
    return path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive);
}

} // namespace

std::optional<double> playing_seconds(const QString& path)
{
    if (is_mp3(path)) {
        if (const auto seconds = mp3_seconds(path))
            return seconds;
    }
    return taglib_seconds(_taglib_open(path, true));
}

QString _get_duration(const QString& path)
{
    const auto seconds = playing_seconds(path);
    return seconds ? _format_duration(*seconds) : QString();
}

AudioFacts read_audio_facts(const QString& path)
{
    AudioFacts facts;
    const QFileInfo info(path);
    if (!info.isFile())
        return facts;
    facts.bytes = info.size();
    const TagLib::FileRef ref = _taglib_open(path, true);
    std::optional<double> seconds = is_mp3(path) ? mp3_seconds(path) : std::nullopt;
    if (!seconds)
        seconds = taglib_seconds(ref);
    facts.seconds = seconds.value_or(-1);
    if (!ref.isNull() && ref.audioProperties()) {
        facts.bitrate = std::max(0, ref.audioProperties()->bitrate());
        facts.sample_rate = std::max(0, ref.audioProperties()->sampleRate());
    }
    return facts;
}

} // namespace selvane
