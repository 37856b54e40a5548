// The OAuth 1.0a connect flow of the Discogs client.
#include "services/discogs.h"

#include "core/settings.h"
#include "i18n/catalogue.h"
#include "services/encoding.h"
#include "services/http.h"
#include "services/identity.h"
#include "services/oauth1.h"

#include <QDateTime>

namespace selvane {

namespace {

// Waits of the token requests, on connecting and on each network wait; the
// user is watching a dialog, so there is no hard total limit.
constexpr int kTokenWaitMs = 15000;

// Leaves total_sec unset, so http_fetch waits with no hard limit and only the inner wait applies.
// The request body stays empty even for a POST, because the OAuth values all travel in the
// Authorization header. A ServiceError or HttpTimeout passes through to the caller unchanged.
QByteArray token_request(const QByteArray& method, const QString& url, const HttpHeaders& headers)
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = headers;
    request.wait_ms = kTokenWaitMs;
    return http_fetch(request);
}

} // namespace

QString _DISCOGS_REQ_URL()
{
    return setting(Setting::DiscogsApiUrl) + QStringLiteral("/oauth/request_token");
}

QString _DISCOGS_AUTH_URL()
{
    return setting(Setting::DiscogsWebUrl) + QStringLiteral("/de/oauth/authorize");
}

QString _DISCOGS_ACC_URL()
{
    return setting(Setting::DiscogsApiUrl) + QStringLiteral("/oauth/access_token");
}

// The signature covers method, url and extra_params, so the caller must send the request with
// exactly the same method and address. token and token_secret stay empty for the request token,
// when none has been issued yet; oauth1_header then leaves out oauth_token.
QString _discogs_oauth_header(const QString& method, const QString& url, const QString& token,
                              const QString& token_secret, const QMap<QString, QString>& extra_params)
{
    const OAuthCredentials credentials{setting(Setting::DiscogsConsumerKey), setting(Setting::DiscogsConsumerSecret),
                                       token, token_secret};
    if (credentials.consumer_key.isEmpty() || credentials.consumer_secret.isEmpty())
        throw ServiceError(_(QStringLiteral("svc_discogs_no_consumer")));
    return oauth1_header(method, url, credentials, extra_params, oauth1_nonce(),
                         QString::number(QDateTime::currentSecsSinceEpoch()));
}

QString discogs_authorize_url(const QString& request_token)
{
    return _DISCOGS_AUTH_URL() + QStringLiteral("?oauth_token=") + QString::fromLatin1(percent_encode(request_token));
}

// A name that occurs twice keeps its last value, and unknown names are ignored. The optionals tell
// a missing name from one with an empty value: "oauth_token=&oauth_token_secret=s" is accepted
// with an empty token.
QPair<QString, QString> parse_discogs_token_reply(const QByteArray& body)
{
    std::optional<QString> token;
    std::optional<QString> secret;
    for (const auto& [name, value] : form_decode(body)) {
        if (name == QLatin1String("oauth_token"))
            token = value;
        else if (name == QLatin1String("oauth_token_secret"))
            secret = value;
    }
    if (!token || !secret) {
        // When both are missing, the message names oauth_token.
        const QString missing = token ? QStringLiteral("oauth_token_secret") : QStringLiteral("oauth_token");
        throw ServiceError(_(QStringLiteral("svc_discogs_reply_lacks"), {{QStringLiteral("name"), missing}}));
    }
    return {*token, *secret};
}

QPair<QString, QString> _discogs_get_request_token()
{
    const QString url = _DISCOGS_REQ_URL();
    // The value "oob" (out of band) asks for no redirect back to the program, which is why the
    // user carries a PIN over by hand.
    const QString auth = _discogs_oauth_header(QStringLiteral("GET"), url, {}, {},
                                               {{QStringLiteral("oauth_callback"), QStringLiteral("oob")}});
    return parse_discogs_token_reply(
        token_request("GET", url, {{"Authorization", auth.toUtf8()}, {"User-Agent", _DISCOGS_UA()}}));
}

// Needs both halves of the pair from _discogs_get_request_token and the PIN shown after the page
// at discogs_authorize_url. The request secret is never sent; it goes into the signing key alone.
QPair<QString, QString> _discogs_get_access_token(const QString& req_token, const QString& req_secret,
                                                  const QString& pin)
{
    const QString url = _DISCOGS_ACC_URL();
    // The PIN is trimmed before signing, since a blank picked up while copying would become part
    // of the verifier.
    const QString auth = _discogs_oauth_header(QStringLiteral("POST"), url, req_token, req_secret,
                                               {{QStringLiteral("oauth_verifier"), pin.trimmed()}});
    return parse_discogs_token_reply(token_request("POST", url,
                                                   {{"Authorization", auth.toUtf8()},
                                                    {"User-Agent", _DISCOGS_UA()},
                                                    {"Content-Type", "application/x-www-form-urlencoded"}}));
}

} // namespace selvane
