/*
 * Signs requests by OAuth 1.0a with HMAC-SHA1 and writes the Authorization header. oauth1_header
 * gathers the parameters, derives the base string and signing key from them and the secrets, and
 * adds the resulting signature. Nonce and timestamp are passed in, so equal inputs give an equal
 * header.
 */
#include "services/oauth1.h"

#include "services/encoding.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace selvane {

QByteArray oauth1_parameter_string(const OAuthParams& params)
{
    QByteArray out;
    // The map iterates in key order, which supplies the sorting that the signature needs: b=2 and
    // a=1 give "a=1&b=2".
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (!out.isEmpty())
            out += '&';
        out += percent_encode(it.key()) + '=' + percent_encode(it.value());
    }
    return out;
}

QByteArray oauth1_base_string(const QString& method, const QString& url, const OAuthParams& params)
{
    // The parameter string is encoded a second time, so a blank in a value arrives as "%2520", and
    // the two "&" written here are the only bare ones.
    return method.toUpper().toUtf8() + '&' + percent_encode(url) + '&' +
           percent_encode(QString::fromLatin1(oauth1_parameter_string(params)));
}

QByteArray oauth1_signing_key(const QString& consumer_secret, const QString& token_secret)
{
    // The "&" stays even when there is no token secret yet: "abc" alone gives "abc&".
    return percent_encode(consumer_secret) + '&' + percent_encode(token_secret);
}

QString oauth1_signature(const QByteArray& base_string, const QByteArray& signing_key)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(base_string, signing_key, QCryptographicHash::Sha1).toBase64());
}

QString oauth1_nonce()
{
    // QRandomGenerator::system() draws from the operating system's secure source.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    // 16 random bytes become 32 hex digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex());
}

QString oauth1_header(const QString& method, const QString& url, const OAuthCredentials& credentials,
                      const OAuthParams& extra_params, const QString& nonce, const QString& timestamp)
{
    OAuthParams params{
        {QStringLiteral("oauth_consumer_key"), credentials.consumer_key},
        {QStringLiteral("oauth_nonce"), nonce},
        {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
        {QStringLiteral("oauth_timestamp"), timestamp},
        {QStringLiteral("oauth_version"), QStringLiteral("1.0")},
    };
    if (!credentials.token.isEmpty())
        params.insert(QStringLiteral("oauth_token"), credentials.token);
    // An extra parameter replaces a standard one of the same name. Extras are both signed and sent
    // in the header.
    params.insert(extra_params);
    const QByteArray base = oauth1_base_string(method, url, params);
    // Added only after the base string is built, since the signature cannot cover itself.
    params.insert(QStringLiteral("oauth_signature"),
                  oauth1_signature(base, oauth1_signing_key(credentials.consumer_secret, credentials.token_secret)));

    QStringList parts;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        parts << it.key() + QStringLiteral("=\"") + QString::fromLatin1(percent_encode(it.value())) + QLatin1Char('"');
    return QStringLiteral("OAuth ") + parts.join(QStringLiteral(", "));
}

} // namespace selvane
