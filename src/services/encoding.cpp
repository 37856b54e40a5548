/*
 * Converts between text and the forms that web requests and replies use: percent-encoding, form
 * bodies and JSON. The encoders work on UTF-8 bytes, and the form functions build on
 * percent-encoding in both directions. Malformed JSON and a JSON text that is no object raise
 * ServiceError, while the member readers answer a missing or unsuitable member with an empty
 * value. That lets callers walk a nested reply without checking each level.
 */
#include "services/encoding.h"

#include "i18n/catalogue.h"
#include "services/service_error.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>
#include <QUrl>

namespace selvane {

QByteArray percent_encode(const QString& text)
{
    // Qt keeps exactly the RFC 3986 unreserved set and writes upper-case hex.
    return text.toUtf8().toPercentEncoding();
}

// "AC/DC" stays as it is here, where percent_encode gives "AC%2FDC".
QByteArray query_encode(const QString& text)
{
    return text.toUtf8().toPercentEncoding("/");
}

QByteArray form_encode(const QList<QPair<QString, QString>>& pairs)
{
    QByteArray out;
    for (const auto& [name, value] : pairs) {
        // Each pair adds at least "=", so a non-empty buffer means that a pair has already been
        // written.
        if (!out.isEmpty())
            out += '&';
        // A literal "%" is itself encoded, so every "%20" stands for a blank.
        out += percent_encode(name).replace("%20", "+") + '=' + percent_encode(value).replace("%20", "+");
    }
    return out;
}

QList<QPair<QString, QString>> form_decode(const QByteArray& body)
{
    QList<QPair<QString, QString>> out;
    for (QByteArray part : body.split('&')) {
        if (part.isEmpty())
            continue;
        // Must come before the percent-decoding: "a+b%2Bc" becomes "a b+c", while the reverse
        // order would also turn the encoded plus into a blank.
        part.replace('+', ' ');
        // Only the first "=" separates, so "a=b=c" gives the value "b=c". A part without "="
        // becomes a name with an empty value.
        const qsizetype eq = part.indexOf('=');
        const QByteArray name = eq < 0 ? part : part.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

QJsonObject parse_json_object(const QByteArray& body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw ServiceError(_(QStringLiteral("svc_json_invalid"),
                             {{QStringLiteral("err"), error.errorString()}, {QStringLiteral("pos"), error.offset}}));
    // A reply such as "[1]" is valid JSON and passes the parser, so it has to be turned away here.
    if (!doc.isObject())
        throw ServiceError(_(QStringLiteral("svc_json_not_object")));
    return doc.object();
}

QByteArray json_object_text(const QList<QPair<QString, QString>>& members)
{
    const auto quoted = [](const QString& s) {
        // The compact form of a one-element array is the escaped string in brackets.
        const QByteArray array = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
        // Cuts off the two brackets: ["x"] leaves "x" with its quotation marks.
        return array.mid(1, array.size() - 2);
    };
    QByteArray out = "{";
    for (const auto& [name, value] : members) {
        // The buffer starts with the opening brace, so a size above 1 means a member precedes this
        // one.
        if (out.size() > 1)
            out += ", ";
        out += quoted(name) + ": " + quoted(value);
    }
    return out + "}";
}

QString json_text(const QJsonObject& object, const QString& key)
{
    const QJsonValue v = object.value(key);
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        const qint64 whole = static_cast<qint64>(d);
        // A number that survives the round trip through an integer is written without fraction or
        // exponent: 7.0 gives "7", 7.5 gives "7.5".
        return static_cast<double>(whole) == d ? QString::number(whole)
                                               : QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    return {};
}

QJsonObject first_object(const QJsonObject& object, const QString& key)
{
    const QJsonArray array = object.value(key).toArray();
    return array.isEmpty() ? QJsonObject() : array.first().toObject();
}

QString year_of(const QString& date)
{
    return date.left(4);
}

} // namespace selvane
