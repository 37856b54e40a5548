// The Discogs database search.
#include "services/discogs.h"

#include "core/settings.h"
#include "services/clock.h"
#include "services/credentials.h"
#include "services/encoding.h"
#include "services/http.h"
#include "services/identity.h"

#include <QJsonArray>

namespace selvane {

namespace {

constexpr double kSearchLimitSec = 30.0;

// One object for the whole process, so searches from different threads queue behind each other, at
// least one second apart.
RequestSpacing& spacing()
{
    static RequestSpacing s(1.0);
    return s;
}

// Gives empty text when the member is missing, is no array, is empty or starts with something
// other than a string.
QString first_text(const QJsonObject& object, const QString& key)
{
    const QJsonArray array = object.value(key).toArray();
    return array.isEmpty() ? QString() : array.first().toString();
}

QString year_text(const QJsonObject& hit)
{
    const QJsonValue year = hit.value(QStringLiteral("year"));
    // A numeric year of 0 counts as unknown and becomes empty, so it does not reach the date field
    // or the displayed title as "0".
    if (year.isDouble() && year.toDouble() == 0.0)
        return {};
    return json_text(hit, QStringLiteral("year"));
}

} // namespace

// Kept without the query, because discogs_search needs the bare address for the authorization
// header as well as for the URL.
QString discogs_search_address()
{
    return setting(Setting::DiscogsApiUrl) + QStringLiteral("/database/search");
}

QList<QPair<QString, QString>> discogs_search_params(const QString& artist, const QString& title)
{
    // Trimming removes the joining space when one side is empty: no artist and the title "Blue"
    // gives "Blue", not " Blue".
    return {{QStringLiteral("q"), (artist + QLatin1Char(' ') + title).trimmed()},
            {QStringLiteral("type"), QStringLiteral("release")},
            {QStringLiteral("per_page"), QStringLiteral("5")}};
}

std::optional<LookupResult> parse_discogs_search(const QJsonObject& reply, const QString& artist, const QString& title)
{
    const QJsonArray results = reply.value(QStringLiteral("results")).toArray();
    if (results.isEmpty())
        return std::nullopt;
    const QJsonObject hit = results.first().toObject();

    const QString full_title = json_text(hit, QStringLiteral("title"));
    QString release_artist;
    QString album = full_title;
    // Splits at the first separator only, so "A - B - C" gives the artist "A" and the album "B -
    // C". Without a separator the whole text is the album and the release artist stays empty.
    const qsizetype sep = full_title.indexOf(QStringLiteral(" - "));
    if (sep >= 0) {
        release_artist = full_title.left(sep).trimmed();
        album = full_title.mid(sep + 3).trimmed();
    }
    QString genre = first_text(hit, QStringLiteral("style"));
    // The style is preferred; the genre is used only when the style list is missing or empty.
    if (hit.value(QStringLiteral("style")).toArray().isEmpty())
        genre = first_text(hit, QStringLiteral("genre"));
    const QString label = first_text(hit, QStringLiteral("label"));
    const QString catno = json_text(hit, QStringLiteral("catno"));
    const QString year = year_text(hit);

    QString comment = QStringLiteral("Label: ") + label;
    // A catalogue number of "none", in any letter case, is treated like a missing one. With both
    // values the comment reads "Label: X  Cat: Y".
    if (!catno.isEmpty() && catno.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0)
        comment += QStringLiteral("  Cat: ") + catno;

    LookupResult r;
    // The title is the one searched for, and so is the artist unless it was empty. The album
    // artist always comes from the hit, so the two can differ.
    r.record = {
        {QStringLiteral("title"), title},      {QStringLiteral("artist"), artist.isEmpty() ? release_artist : artist},
        {QStringLiteral("album"), album},      {QStringLiteral("albumartist"), release_artist},
        {QStringLiteral("date"), year},        {QStringLiteral("genre"), genre},
        {QStringLiteral("comment"), comment},  {QStringLiteral("bpm"), QString()},
        {QStringLiteral("energy"), QString()}, {QStringLiteral("tracknumber"), QString()},
    };
    r._display = release_artist + QStringLiteral(" — ") + album;
    if (!year.isEmpty())
        r._display += QStringLiteral(" (") + year + QLatin1Char(')');
    r._cover_url = json_text(hit, QStringLiteral("cover_image"));
    return r;
}

std::optional<LookupResult> discogs_search(const QString& artist, const QString& title)
{
    // Waits for earlier searches and the rest of the interval, then holds other callers back until
    // finish() or, on an exception, the destructor.
    RequestSpacing::Turn turn = spacing().take_turn();
    const auto params = discogs_search_params(artist, title);
    const QString address = discogs_search_address();
    const QString url = address + QLatin1Char('?') + QString::fromLatin1(form_encode(params));
    QJsonObject reply;
    try {
        HttpHeaders headers{{"User-Agent", _DISCOGS_UA()}};
        const QString token = _discogs_token();
        // Without a token the search is still sent, only without an Authorization header.
        if (!token.isEmpty()) {
            // The header gets the same parameters that went into the URL, as OAuth 1.0 counts
            // query parameters as part of the request. A parameter added to one must reach the
            // other.
            QMap<QString, QString> extra;
            for (const auto& [name, value] : params)
                extra.insert(name, value);
            headers.append({"Authorization",
                            _discogs_oauth_header(QStringLiteral("GET"), address, token, _discogs_token_secret(), extra)
                                .toUtf8()});
        }
        // Marked before the call, so a request that fails or times out also counts for the
        // spacing, while an exception from building the header does not.
        turn.requested();
        reply = parse_json_object(_http_get(url, headers, kSearchLimitSec));
    } catch (const ServiceError& e) {
        throw search_failure(QStringLiteral("Discogs"), e);
    }
    // Ends the turn before parsing, so the next caller's interval starts as soon as the reply is
    // in.
    turn.finish();
    return parse_discogs_search(reply, artist, title);
}

double _discogs_last_req()
{
    return spacing().last_request();
}

} // namespace selvane
