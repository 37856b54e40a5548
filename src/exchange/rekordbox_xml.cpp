/*
 * Builds the Rekordbox document as a list of lines, then joins and encodes them. The collection
 * comes first, one TRACK per file from its tags and facts; the playlist follows and refers to
 * those tracks only by number. Both loops count over the same file list, so the numbers agree
 * without a lookup table. An empty list still gives a complete document.
 */
#include "exchange/dj_exports.h"
#include "exchange/xml_lines.h"

#include <cmath>

namespace selvane {

namespace {

QString whole_seconds(double seconds)
{
    // Rounds down, so 245.9 seconds are written as 245. The duration must be a known one; the
    // caller tests for that first.
    return QString::number(static_cast<long long>(std::floor(seconds)));
}

// One collection TRACK in Rekordbox's own attribute order. The record has no
// grouping, disc number, remixer or date added, so those never appear.
XmlAttributes track_attributes(qsizetype id, const QString& path, const TagRecord& r, const AudioFacts& facts,
                               PathForms forms)
{
    const auto tag = [&r](const char* key) { return r.value(QLatin1String(key)); };
    const QString name = file_name(path, forms);
    const QString title = tag("title");
    const auto key = record_key(r);
    XmlAttributes a;
    // Leaves out an attribute whose value is empty; the direct appends below write theirs even
    // when empty. The order of these calls is the order in the document.
    const auto some = [&a](const char* attribute, const QString& value) {
        if (!value.isEmpty())
            a.append({attribute, value});
    };
    a.append({"TrackID", QString::number(id)});
    a.append({"Name", title.isEmpty() ? name_stem(name) : title});
    a.append({"Artist", tag("artist")});
    a.append({"Composer", tag("composer")});
    a.append({"Album", tag("album")});
    a.append({"Genre", tag("genre")});
    a.append({"Kind", rekordbox_kind(name)});
    // A size of 0 is a known value and is written; only a negative one counts as unknown. For the
    // bit rate and sample rate below, 0 counts as unknown too.
    some("Size", facts.bytes >= 0 ? QString::number(facts.bytes) : QString());
    some("TotalTime", facts.seconds >= 0 ? whole_seconds(facts.seconds) : QString());
    a.append({"TrackNumber", leading_whole_number(tag("tracknumber"))});
    a.append({"Year", leading_whole_number(tag("date"))});
    a.append({"AverageBpm", average_bpm(tag("bpm"))});
    some("BitRate", facts.bitrate > 0 ? QString::number(facts.bitrate) : QString());
    some("SampleRate", facts.sample_rate > 0 ? QString::number(facts.sample_rate) : QString());
    a.append({"Comments", tag("comment")});
    a.append({"PlayCount", QStringLiteral("0")});
    a.append({"Rating", QString::number(rating_255(rating_stars(r)))});
    a.append({"Location", file_uri(path, forms)});
    a.append({"Tonality", key ? rekordbox_tonality(*key) : QString()});
    some("Label", tag("publisher"));
    a.append({"Mix", QString()});
    return a;
}

} // namespace

QByteArray rekordbox_xml(const QStringList& files, const TagSource& tags, const AudioFactsSource& facts,
                         PathForms forms)
{
    const QString n = QString::number(files.size());
    QStringList lines{xml_declaration()};
    lines << xml_element(0, "DJ_PLAYLISTS", {{"Version", QStringLiteral("1.0.0")}}, false);
    lines << xml_element(1, "PRODUCT",
                         {{"Name", QStringLiteral("rekordbox")},
                          {"Version", QStringLiteral("6.0.0")},
                          {"Company", QStringLiteral("Pioneer DJ")}},
                         true);
    // With no files the element closes itself, so its end tag below has to be skipped under the
    // same condition.
    lines << xml_element(1, "COLLECTION", {{"Entries", n}}, files.isEmpty());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files.at(i);
        // IDs start at 1 and must match the Key values of the playlist loop. A path listed twice
        // gets two tracks, each with its own ID.
        lines << xml_element(2, "TRACK", track_attributes(i + 1, path, tags(path), facts(path), forms), true);
    }
    if (!files.isEmpty())
        lines << xml_end_element(1, "COLLECTION");
    lines << xml_element(1, "PLAYLISTS", {}, false);
    lines << xml_element(
        2, "NODE", {{"Type", QStringLiteral("0")}, {"Name", QStringLiteral("ROOT")}, {"Count", QStringLiteral("1")}},
        false);
    lines << xml_element(3, "NODE",
                         {{"Name", QStringLiteral("All Tracks")},
                          {"Type", QStringLiteral("1")},
                          {"KeyType", QStringLiteral("0")},
                          {"Entries", n}},
                         files.isEmpty());
    for (qsizetype i = 0; i < files.size(); ++i)
        lines << xml_element(4, "TRACK", {{"Key", QString::number(i + 1)}}, true);
    if (!files.isEmpty())
        lines << xml_end_element(3, "NODE");
    lines << xml_end_element(2, "NODE") << xml_end_element(1, "PLAYLISTS") << xml_end_element(0, "DJ_PLAYLISTS");
    // The declaration names utf-8, so the bytes must be encoded that way. Joining puts breaks only
    // between lines, so none follows the last.
    return lines.join(export_line_break(forms)).toUtf8();
}

} // namespace selvane
