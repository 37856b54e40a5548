#pragma once

#include "services/lookup_result.h"
#include "services/service_error.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace selvane {

// The cached access token and the monotonic-clock time at which it is taken
// to expire (0 before the first).
QString _spotify_access_token();
double _spotify_token_expiry();
// Drops the cached token, as if no search had run yet.
void _spotify_forget_token();

// True when a cached token is still usable (more than 60 s before its
// assumed expiry) or one could be obtained now with the client credentials.
// A token is taken to live 3600 s, whatever the reply states. Never throws.
bool _spotify_ensure_token();

// "artist:A track:T", or the title alone without an artist.
QString spotify_query(const QString& artist, const QString& title);
QString spotify_search_url(const QString& artist, const QString& title);

struct SpotifyFeatures {
    QString bpm;
    QString key;
};
// Tempo rounded half to even; key as its sharp note name, "m" for minor.
SpotifyFeatures parse_spotify_features(const QJsonObject& reply);

// The first track of a search reply; none when there is none.
std::optional<QJsonObject> first_spotify_track(const QJsonObject& reply);
// The result for one track item, bpm and key still empty; throws ServiceError
// when the item lacks its name, album, album name or release date.
LookupResult map_spotify_track(const QJsonObject& item);

// Finds one track and adds tempo and key from its audio features. Missing or
// rejected credentials give none; every failure of the search request itself
// (time-out, status, network, no JSON) is thrown unchanged; a failure of the
// audio features leaves bpm and key empty.
std::optional<LookupResult> spotify_search(const QString& artist, const QString& title);

} // namespace selvane
