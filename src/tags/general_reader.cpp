/*
 * Answers questions about an audio file's tags, playing time, size and rates, mostly through
 * TagLib. An MP3 is measured from its own frames first, and TagLib steps in only when that yields
 * nothing. Both the duration text and the full set of facts follow this order, so the two must
 * change together. Nothing is cached: each call opens the file afresh.
 */
#include "tags/general_reader.h"
#include "core/file_access.h"

#include "tags/mp3_duration.h"
#include "tags/mp4_bitrate.h"
#include "tags/taglib_tags.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <cmath>

namespace selvane {

TagLib::FileRef _taglib_open(const QString& path, bool audio_properties)
{
    // The handle is built inside the callback because the encoded name may live only as long as
    // that call.
    return _with_taglib_name(path, [&](TagLib::FileName name) {
        return TagLib::FileRef(name, audio_properties, TagLib::AudioProperties::Average);
    });
}

std::optional<TagRecord> _tinytag_read(const QString& path)
{
    return _taglib_record(_taglib_tags_open(path));
}

QString _format_duration(double seconds)
{
    // The fraction is cut off, not rounded: 125.9 becomes 125 and reads "2:05", 3725 reads
    // "62:05".
    const auto whole = static_cast<long long>(seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// The playing time TagLib reports; none when unknown or zero.
std::optional<double> taglib_seconds(const TagLib::FileRef& ref)
{
    // The order matters: a null handle has no properties to ask, and properties may be missing.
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
    // A missing path or a folder keeps the defaults, so a size of -1 tells it from an empty file.
    if (!info.isFile())
        return facts;
    facts.bytes = info.size();
    // An MP3's own frames: the time a decoder plays (also of a file cut
    // short), a CBR file's rate as its frames give it, a VBR file's average.
    if (is_mp3(path)) {
        if (const auto stream = mp3_stream(path)) {
            facts.seconds = stream->seconds;
            facts.bitrate = stream->kbps;
            facts.sample_rate = stream->sample_rate;
            return facts;
        }
    }
    const TagLib::FileRef ref = _taglib_open(path, true);
    facts.seconds = taglib_seconds(ref).value_or(-1);
    if (!ref.isNull() && ref.audioProperties()) {
        facts.bitrate = std::max(0, ref.audioProperties()->bitrate());
        facts.sample_rate = std::max(0, ref.audioProperties()->sampleRate());
    }
    // TagLib rounds an MP4's declared rate up by one.
    if (mp4_audio_path(path)) {
        // Without a declared rate, TagLib's figure from above stays.
        if (const auto kbps = mp4_average_kbps(path))
            facts.bitrate = *kbps;
    }
    return facts;
}

} // namespace selvane
