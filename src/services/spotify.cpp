#include "services/spotify.h"

#include "core/settings.h"
#include "i18n/catalogue.h"
#include "services/clock.h"
#include "services/credentials.h"
#include "services/encoding.h"
#include "services/http.h"

#include <QJsonArray>
#include <QStringList>

#include <cmath>
#include <mutex>

namespace selvane {

namespace {

constexpr int kTokenWaitMs = 10000;
constexpr double kTokenLifetimeSec = 3600.0;
constexpr double kTokenMarginSec = 60.0;
constexpr double kSearchLimitSec = 30.0;
constexpr double kFeaturesLimitSec = 10.0;

struct TokenCache {
    std::mutex renew; // one renewal at a time
    std::mutex m;
    QString token;
    double expiry = 0.0;
};

TokenCache& cache()
{
    static TokenCache c;
    return c;
}

const char* const kNoteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

QByteArray bearer()
{
    return "Bearer " + _spotify_access_token().toUtf8();
}

QString required(const QJsonObject& object, const QString& key)
{
    if (!object.contains(key))
        throw ServiceError(_(QStringLiteral("svc_spotify_reply_lacks"), {{QStringLiteral("name"), key}}));
    return json_text(object, key);
}

SpotifyFeatures fetch_features(const QString& id)
{
    try {
        const QString url = setting(Setting::SpotifyApiUrl) + QStringLiteral("/v1/audio-features/") +
                            QString::fromLatin1(percent_encode(id));
        return parse_spotify_features(
            parse_json_object(_http_get(url, {{"Authorization", bearer()}}, kFeaturesLimitSec)));
    } catch (const ServiceError&) {
        return {};
    }
}

} // namespace

QString _spotify_access_token()
{
    TokenCache& c = cache();
    std::lock_guard lock(c.m);
    return c.token;
}

double _spotify_token_expiry()
{
    TokenCache& c = cache();
    std::lock_guard lock(c.m);
    return c.expiry;
}

void _spotify_forget_token()
{
    TokenCache& c = cache();
    std::lock_guard lock(c.m);
    c.token.clear();
    c.expiry = 0.0;
}

bool _spotify_ensure_token()
{
    TokenCache& c = cache();
    std::lock_guard renew(c.renew);
    {
        std::lock_guard lock(c.m);
        if (!c.token.isEmpty() && monotonic_now() < c.expiry - kTokenMarginSec)
            return true;
    }
    const QString cid = _spotify_client_id();
    const QString csec = _spotify_client_secret();
    if (cid.isEmpty() || csec.isEmpty())
        return false;
    try {
        HttpRequest request;
        request.method = "POST";
        request.url = setting(Setting::SpotifyAccountsUrl) + QStringLiteral("/api/token");
        request.headers = {{"Authorization", "Basic " + (cid + QLatin1Char(':') + csec).toUtf8().toBase64()},
                           {"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = form_encode({{QStringLiteral("grant_type"), QStringLiteral("client_credentials")}});
        request.wait_ms = kTokenWaitMs;
        const QString token = json_text(parse_json_object(http_fetch(request)), QStringLiteral("access_token"));
        if (token.isEmpty())
            return false;
        std::lock_guard lock(c.m);
        c.token = token;
        c.expiry = monotonic_now() + kTokenLifetimeSec;
        return true;
    } catch (const ServiceError&) {
        return false;
    }
}

QString spotify_query(const QString& artist, const QString& title)
{
    if (artist.isEmpty())
        return title;
    return QStringLiteral("artist:") + artist + QStringLiteral(" track:") + title;
}

QString spotify_search_url(const QString& artist, const QString& title)
{
    return setting(Setting::SpotifyApiUrl) + QStringLiteral("/v1/search?q=") +
           QString::fromLatin1(query_encode(spotify_query(artist, title))) + QStringLiteral("&type=track&limit=5");
}

SpotifyFeatures parse_spotify_features(const QJsonObject& reply)
{
    SpotifyFeatures f;
    const double tempo = reply.value(QStringLiteral("tempo")).toDouble(0.0);
    if (tempo != 0.0)
        f.bpm = QString::number(static_cast<qint64>(std::nearbyint(tempo))); // default mode: halves to even
    const int key = reply.value(QStringLiteral("key")).toInt(-1);
    const int mode = reply.value(QStringLiteral("mode")).toInt(1);
    if (key >= 0 && key < 12)
        f.key = QString::fromLatin1(kNoteNames[key]) + (mode != 1 ? QStringLiteral("m") : QString());
    return f;
}

std::optional<QJsonObject> first_spotify_track(const QJsonObject& reply)
{
    const QJsonArray items = reply.value(QStringLiteral("tracks")).toObject().value(QStringLiteral("items")).toArray();
    if (items.isEmpty())
        return std::nullopt;
    return items.first().toObject();
}

LookupResult map_spotify_track(const QJsonObject& item)
{
    const QString name = required(item, QStringLiteral("name"));
    required(item, QStringLiteral("album"));
    const QJsonObject album = item.value(QStringLiteral("album")).toObject();
    const QString album_name = required(album, QStringLiteral("name"));
    const QString release_date = required(album, QStringLiteral("release_date"));

    QStringList artists;
    for (const QJsonValue& a : item.value(QStringLiteral("artists")).toArray())
        artists << json_text(a.toObject(), QStringLiteral("name"));
    const QString artist = artists.join(QStringLiteral(", "));

    LookupResult r;
    r.record = {
        {QStringLiteral("title"), name},
        {QStringLiteral("artist"), artist},
        {QStringLiteral("albumartist"), artist},
        {QStringLiteral("album"), album_name},
        {QStringLiteral("date"), year_of(release_date)},
        {QStringLiteral("tracknumber"), json_text(item, QStringLiteral("track_number"))},
        {QStringLiteral("bpm"), QString()},
        {QStringLiteral("key"), QString()},
        {QStringLiteral("genre"), QString()},
        {QStringLiteral("energy"), QString()},
        {QStringLiteral("comment"), QString()},
    };
    r._display = artist + QStringLiteral(" — ") + name;
    r._cover_url = json_text(first_object(album, QStringLiteral("images")), QStringLiteral("url"));
    return r;
}

std::optional<LookupResult> spotify_search(const QString& artist, const QString& title)
{
    if (!_spotify_ensure_token())
        return std::nullopt;
    const QJsonObject reply =
        parse_json_object(_http_get(spotify_search_url(artist, title), {{"Authorization", bearer()}}, kSearchLimitSec));
    const auto item = first_spotify_track(reply);
    if (!item)
        return std::nullopt;
    LookupResult result = map_spotify_track(*item); // a malformed item fails before the features are asked for
    const SpotifyFeatures features = fetch_features(json_text(*item, QStringLiteral("id")));
    result.record[QStringLiteral("bpm")] = features.bpm;
    result.record[QStringLiteral("key")] = features.key;
    return result;
}

} // namespace selvane
