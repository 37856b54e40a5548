/*
 * Searches MusicBrainz for recordings and maps each hit to a LookupResult. A search takes its turn
 * from the shared spacing, builds the Lucene query, fetches and parses the reply, and then maps
 * the recordings in their order. The mapping tolerates gaps: a missing member ends up as an empty
 * text.
 */
#include "services/musicbrainz.h"

#include "core/settings.h"
#include "services/clock.h"
#include "services/encoding.h"
#include "services/http.h"
#include "services/identity.h"

#include <QJsonArray>

namespace selvane {

namespace {

// Hard limit on the whole request, in place of the 10 seconds that _http_get uses by default.
constexpr double kSearchLimitSec = 30.0;

// One instance serves all threads, which is what makes the spacing hold across them. Being a local
// static, it is created once on first use, even when threads race.
RequestSpacing& spacing()
{
    static RequestSpacing s(1.0);
    return s;
}

QString phrase(QString text)
{
    // Backslashes go first. In the other order the backslash put before a quotation mark would be
    // doubled, and the mark would end the phrase early.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Looks through all media of the release; if the recording occurs more than once, the last match
// wins, and without a match the number is empty.
QString track_number(const QJsonObject& release, const QString& recording_id)
{
    QString number;
    for (const QJsonValue& medium : release.value(QStringLiteral("media")).toArray()) {
        for (const QJsonValue& track : medium.toObject().value(QStringLiteral("tracks")).toArray()) {
            const QJsonObject t = track.toObject();
            const QJsonObject recording = t.value(QStringLiteral("recording")).toObject();
            // Without the contains check, a recording lacking an id would match an empty
            // recording_id.
            if (recording.contains(QStringLiteral("id")) && json_text(recording, QStringLiteral("id")) == recording_id)
                number = json_text(t, QStringLiteral("number"));
        }
    }
    return number;
}

// Uses the first artist credit and the first release only; the credited artist also serves as
// album artist. Genre, bpm, energy and comment are present but empty.
LookupResult map_recording(const QJsonObject& rec)
{
    const QJsonObject credit = first_object(rec, QStringLiteral("artist-credit"));
    const QString artist = json_text(credit.value(QStringLiteral("artist")).toObject(), QStringLiteral("name"));
    const QString title = json_text(rec, QStringLiteral("title"));
    const QJsonObject release = first_object(rec, QStringLiteral("releases"));
    const QString album = json_text(release, QStringLiteral("title"));
    const QString date = year_of(json_text(release, QStringLiteral("date")));

    LookupResult r;
    r.record = {
        {QStringLiteral("title"), title},
        {QStringLiteral("artist"), artist},
        {QStringLiteral("album"), album},
        {QStringLiteral("date"), date},
        {QStringLiteral("tracknumber"), track_number(release, json_text(rec, QStringLiteral("id")))},
        {QStringLiteral("albumartist"), artist},
        {QStringLiteral("genre"), QString()},
        {QStringLiteral("bpm"), QString()},
        {QStringLiteral("energy"), QString()},
        {QStringLiteral("comment"), QString()},
    };
    r._display = artist + QStringLiteral(" — ") + title;
    // Gives "Artist — Title  (Album, 2001)". Without a date the comma goes too, and without an
    // album the date is not shown at all.
    if (!album.isEmpty())
        r._display += QStringLiteral("  (") + album + (date.isEmpty() ? QString() : QStringLiteral(", ") + date) +
                      QStringLiteral(")");
    r._release_id = json_text(release, QStringLiteral("id"));
    return r;
}

} // namespace

QString mb_query(const QString& artist, const QString& title)
{
    QStringList terms;
    if (!title.isEmpty())
        terms << QStringLiteral("recording:") + phrase(title);
    if (!artist.isEmpty())
        terms << QStringLiteral("artist:") + phrase(artist);
    return terms.join(QStringLiteral(" AND "));
}

QString mb_search_url(const QString& query, int limit)
{
    return setting(Setting::MusicbrainzUrl) + QStringLiteral("/ws/2/recording?query=") +
           QString::fromLatin1(query_encode(query)) + QStringLiteral("&fmt=json&limit=") + QString::number(limit);
}

QList<LookupResult> parse_mb_recordings(const QJsonObject& reply)
{
    QList<LookupResult> out;
    for (const QJsonValue& rec : reply.value(QStringLiteral("recordings")).toArray())
        out.append(map_recording(rec.toObject()));
    return out;
}

QList<LookupResult> mb_search(const QString& artist, const QString& title, int limit)
{
    RequestSpacing::Turn turn = spacing().take_turn();
    const QString query = mb_query(artist, title);
    // Returns before requested(), so a search without terms is not marked as a request.
    if (query.isEmpty())
        return {};
    turn.requested();
    QJsonObject reply;
    try {
        // Parsing sits inside the try block too, so a body that is not a JSON object is reported
        // as a MusicBrainz failure, just like a network error.
        reply = parse_json_object(_http_get(mb_search_url(query, limit), {{"User-Agent", _MB_UA()}}, kSearchLimitSec));
    } catch (const ServiceError& e) {
        throw search_failure(QStringLiteral("MusicBrainz"), e);
    }
    turn.finish();
    return parse_mb_recordings(reply);
}

double _mb_last_req()
{
    return spacing().last_request();
}

} // namespace selvane
