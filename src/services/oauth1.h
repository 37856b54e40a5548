#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace selvane {

// OAuth 1.0a (RFC 5849) with HMAC-SHA1, as pure functions of their inputs.

// Parameters by name; a map keeps them sorted and lets a later value replace
// an earlier one of the same name.
using OAuthParams = QMap<QString, QString>;

struct OAuthCredentials {
    QString consumer_key;
    QString consumer_secret;
    QString token;        // empty: none is sent
    QString token_secret; // empty: the signing key ends in "&"
};

// E(name)=E(value) joined with "&", sorted by name.
QByteArray oauth1_parameter_string(const OAuthParams& params);

// METHOD&E(url)&E(parameter string); `url` carries no query.
QByteArray oauth1_base_string(const QString& method, const QString& url, const OAuthParams& params);

// E(consumer secret)&E(token secret).
QByteArray oauth1_signing_key(const QString& consumer_secret, const QString& token_secret);

// Base64 (with padding) of HMAC-SHA1(key, base string).
QString oauth1_signature(const QByteArray& base_string, const QByteArray& signing_key);

// 16 bytes from a cryptographically secure source as 32 lower-case hex digits.
QString oauth1_nonce();

// The value of an Authorization header: "OAuth " and every parameter (the
// protocol's own, the token when there is one, the extra ones, the
// signature), sorted by name, as name="E(value)" joined with ", ".
QString oauth1_header(const QString& method, const QString& url, const OAuthCredentials& credentials,
                      const OAuthParams& extra_params, const QString& nonce, const QString& timestamp);

} // namespace selvane
