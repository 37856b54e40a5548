#pragma once

#include "services/lookup_result.h"
#include "services/service_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace selvane {

// The Lucene query of a recording search: recording:"T" AND artist:"A", the
// terms that are non-empty. Inside the quoted phrases a backslash and a
// double quotation mark are escaped, so a title cannot change the query.
QString mb_query(const QString& artist, const QString& title);

// The search address for a non-empty query.
QString mb_search_url(const QString& query, int limit);

// The results of a recording search reply, in the order received.
QList<LookupResult> parse_mb_recordings(const QJsonObject& reply);

// Searches MusicBrainz recordings. At most one search a second across all
// threads, measured from the end of the previous one. Throws ServiceError
// with "MusicBrainz Zeitüberschreitung: …" or "MusicBrainz nicht erreichbar: …".
// Neither artist nor title: no request, an empty list.
QList<LookupResult> mb_search(const QString& artist, const QString& title, int limit = 8);

// Monotonic-clock time of the end of the last search request; 0 before the first.
double _mb_last_req();

} // namespace selvane
