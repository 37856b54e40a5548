/*
 * Builds the Traktor document in one pass over the files and a second over their keys. For each
 * file the facts are read first, then the location and the tags; the location gives both the
 * LOCATION element and the key by which the playlist later names the entry. A file of unknown size
 * ends the work at once. The document is handed over only after the last line is built, so a
 * failure leaves the caller's bytes as they were.
 */
#include "exchange/dj_exports.h"
#include "exchange/xml_lines.h"

#include "core/file_meta.h"

#include <QFile>

#include <cerrno>
#include <cmath>

namespace selvane {

namespace {

// Drops pairs with an empty value and keeps the order of the rest, so entry_lines can mix optional
// attributes with fixed ones and still control their sequence.
XmlAttributes present(std::initializer_list<std::pair<const char*, QString>> attributes)
{
    XmlAttributes out;
    for (const auto& a : attributes)
        if (!a.second.isEmpty())
            out.append(a);
    return out;
}

// One collection ENTRY: where the file is, its album, what Traktor shows of
// it, its tempo and its key, each element and attribute only with a value.
QStringList entry_lines(const TraktorLocation& loc, const TagRecord& r, const AudioFacts& facts)
{
    const auto tag = [&r](const char* key) { return r.value(QLatin1String(key)); };
    const auto key = record_key(r);
    const bool timed = facts.seconds >= 0;
    QStringList lines;
    lines << xml_element(2, "ENTRY", {{"TITLE", tag("title")}, {"ARTIST", tag("artist")}}, false);
    // The playlist's KEY is made of the same volume, folder and file, so a change to how one is
    // written must reach the other.
    lines << xml_element(3, "LOCATION",
                         {{"DIR", loc.dir}, {"FILE", loc.file}, {"VOLUME", loc.volume}, {"VOLUMEID", loc.volume}}, true);
    // leading_whole_number gives "0" for a missing number, which here means no TRACK attribute.
    // Without an album title as well, the whole ALBUM element is left out.
    const QString track = leading_whole_number(tag("tracknumber"));
    const XmlAttributes album =
        present({{"TRACK", track == QLatin1String("0") ? QString() : track}, {"TITLE", tag("album")}});
    if (!album.isEmpty())
        lines << xml_element(3, "ALBUM", album, true);
    // A bit rate of 320 is written as 320000, while the Rekordbox document takes the same fact
    // unscaled.
    XmlAttributes info = present({{"BITRATE", facts.bitrate > 0 ? QString::number(facts.bitrate * 1000) : QString()}});
    info.append({"GENRE", tag("genre")});
    // A duration of 245.9 seconds gives PLAYTIME "245" and PLAYTIME_FLOAT "245.900000".
    info += present({
        {"LABEL", tag("publisher")},
        {"COMMENT", tag("comment")},
        {"COMPOSER", tag("composer")},
        {"KEY", key ? key->to_open_key() : QString()},
        {"PLAYTIME", timed ? QString::number(static_cast<long long>(std::floor(facts.seconds))) : QString()},
        {"PLAYTIME_FLOAT", timed ? QString::number(facts.seconds, 'f', 6) : QString()},
    });
    info.append({"RANKING", QString::number(rating_255(rating_stars(r)))});
    info += present({{"RELEASE_DATE", traktor_release_date(tag("date"))}});
    // Divides in whole numbers, rounding down: 5,000,000 bytes give 4882. Negative sizes do not
    // get here, as traktor_nml returns before it calls this.
    info.append({"FILESIZE", QString::number(facts.bytes / 1024)});
    lines << xml_element(3, "INFO", info, true);
    const QString bpm = traktor_bpm(tag("bpm"));
    if (!bpm.isEmpty())
        lines << xml_element(3, "TEMPO", {{"BPM", bpm}, {"BPM_QUALITY", QStringLiteral("100")}}, true);
    if (key)
        lines << xml_element(3, "MUSICAL_KEY", {{"VALUE", QString::number(traktor_key_value(*key))}}, true);
    lines << xml_end_element(2, "ENTRY");
    return lines;
}

} // namespace

bool traktor_nml(const QStringList& files, const TagSource& tags, QByteArray* document, QString* error,
                 const AudioFactsSource& facts, PathForms forms)
{
    const QString n = QString::number(files.size());
    QStringList lines{xml_declaration()};
    lines << xml_element(0, "NML", {{"VERSION", QStringLiteral("19")}}, false);
    lines << xml_element(
        1, "HEAD", {{"COMPANY", QStringLiteral("www.native-instruments.com")}, {"PROGRAM", QStringLiteral("Traktor Pro")}},
        true);
    lines << xml_element(1, "COLLECTION", {{"ENTRIES", n}}, files.isEmpty());
    // One key per file, in file order, kept until the playlist is written after the collection.
    // Repeated paths repeat their key, so the count still matches ENTRIES.
    QStringList keys;
    for (const QString& path : files) {
        const AudioFacts f = facts(path);
        if (f.bytes < 0) {
            // The caller may pass null for error, but document is written without a test and must
            // not be null. If the file does open here, there is no open error to quote, so the
            // text of a general I/O error is used.
            if (error) {
                // The system's words for why the file cannot be read.
                QFile file(path);
                *error = file_error(path, file.open(QIODevice::ReadOnly) ? qt_error_string(EIO) : file.errorString());
            }
            return false;
        }
        const TraktorLocation loc = traktor_location(path, forms);
        keys << loc.key();
        lines << entry_lines(loc, tags(path), f);
    }
    if (!files.isEmpty())
        lines << xml_end_element(1, "COLLECTION");
    lines << xml_element(1, "SETS", {}, true);
    lines << xml_element(1, "PLAYLISTS", {}, false);
    lines << xml_element(2, "NODE", {{"TYPE", QStringLiteral("FOLDER")}, {"NAME", QStringLiteral("$ROOT")}}, false);
    lines << xml_element(3, "SUBNODES", {{"COUNT", QStringLiteral("1")}}, false);
    lines << xml_element(4, "NODE", {{"TYPE", QStringLiteral("PLAYLIST")}, {"NAME", QStringLiteral("Alle Tracks")}},
                         false);
    lines << xml_element(5, "PLAYLIST", {{"ENTRIES", n}, {"TYPE", QStringLiteral("LIST")}, {"UUID", QString()}},
                         files.isEmpty());
    for (const QString& key : std::as_const(keys)) {
        lines << xml_element(6, "ENTRY", {}, false);
        lines << xml_element(7, "PRIMARYKEY", {{"TYPE", QStringLiteral("TRACK")}, {"KEY", key}}, true);
        lines << xml_end_element(6, "ENTRY");
    }
    if (!files.isEmpty())
        lines << xml_end_element(5, "PLAYLIST");
    lines << xml_end_element(4, "NODE") << xml_end_element(3, "SUBNODES") << xml_end_element(2, "NODE")
          << xml_end_element(1, "PLAYLISTS") << xml_end_element(0, "NML");
    *document = lines.join(export_line_break(forms)).toUtf8();
    return true;
}

} // namespace selvane
