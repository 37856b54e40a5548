#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

namespace selvane {

// The UTF-8 bytes of `text` with ASCII letters, digits and "-", ".", "_", "~"
// kept and every other byte written as "%" and two upper-case hex digits
// (the unreserved set of RFC 3986, as OAuth 1.0a prescribes).
QByteArray percent_encode(const QString& text);

// As percent_encode, but "/" is kept too: the form the MusicBrainz, Spotify
// and AcoustID queries use.
QByteArray query_encode(const QString& text);

// Form encoding of name-value pairs in their order: a blank becomes "+",
// everything else as percent_encode.
QByteArray form_encode(const QList<QPair<QString, QString>>& pairs);

// Parses form-encoded name-value pairs ("a=1&b=2", "+" for a blank).
QList<QPair<QString, QString>> form_decode(const QByteArray& body);

// Parses a reply body that must be a JSON object; throws ServiceError with
// the parser's complaint otherwise.
QJsonObject parse_json_object(const QByteArray& body);

// A JSON object written with a blank after each colon and comma, string
// members in the given order: {"a": "x", "b": "y"}.
QByteArray json_object_text(const QList<QPair<QString, QString>>& members);

// Member `key` as text: strings as they are, numbers in their shortest form,
// anything else (missing, null, objects) as the empty text.
QString json_text(const QJsonObject& object, const QString& key);

// The first element of the array member `key` as an object; empty when the
// member is missing, not an array, empty, or its first element is no object.
QJsonObject first_object(const QJsonObject& object, const QString& key);

// The first four characters of a date text ("2001-05-01" -> "2001").
QString year_of(const QString& date);

} // namespace selvane
