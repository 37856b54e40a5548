#pragma once

#include "services/lookup_result.h"
#include "services/service_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace selvane {

// Addresses of the OAuth exchange and of the database search.
QString _DISCOGS_REQ_URL();
QString _DISCOGS_AUTH_URL();
QString _DISCOGS_ACC_URL();
QString discogs_search_address();

// The Authorization header for a request signed with the application's
// consumer credentials, a fresh nonce and the current time. Throws
// ServiceError when the build supplies no consumer key or secret, so that no
// request ever goes out with an empty key.
QString _discogs_oauth_header(const QString& method, const QString& url, const QString& token = {},
                              const QString& token_secret = {}, const QMap<QString, QString>& extra_params = {});

// The page where the user authorises the request token; the token is
// percent-encoded into the query.
QString discogs_authorize_url(const QString& request_token);

// The pair (oauth_token, oauth_token_secret) of a form-encoded token reply;
// throws ServiceError when either is missing.
QPair<QString, QString> parse_discogs_token_reply(const QByteArray& body);

// Step one of the connect flow: (request token, request token secret).
QPair<QString, QString> _discogs_get_request_token();
// Step three: the PIN the user read exchanged for (access token, secret).
QPair<QString, QString> _discogs_get_access_token(const QString& req_token, const QString& req_secret,
                                                  const QString& pin);

// The search parameters in their order: q, type, per_page.
QList<QPair<QString, QString>> discogs_search_params(const QString& artist, const QString& title);
// The result of a search reply's first hit; none without hits.
std::optional<LookupResult> parse_discogs_search(const QJsonObject& reply, const QString& artist, const QString& title);

// Searches releases; signed when connected. At most one search a second
// across all threads. Throws ServiceError with "Discogs Zeitüberschreitung: …"
// or "Discogs nicht erreichbar: …"; no hit gives none.
std::optional<LookupResult> discogs_search(const QString& artist, const QString& title);

// Monotonic-clock time of the end of the last search request; 0 before the first.
double _discogs_last_req();

} // namespace selvane
