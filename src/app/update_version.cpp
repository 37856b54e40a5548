/*
 * Parses and compares dotted version texts and extracts the version from the update manifest. The
 * manifest reader passes the version on as text without judging it; version_is_newer later reduces
 * anything that is not a dotted number to {0} through _ver.
 */
#include "app/update_version.h"

#include "core/app_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>

namespace selvane {

QList<qint64> _ver(const QString& text)
{
    QList<qint64> parts;
    for (const QString& part : text.split(QLatin1Char('.'))) {
        bool ok = false;
        // Blanks around a part are accepted; a number too large for 64 bits fails like any other
        // bad part.
        const qint64 n = part.trimmed().toLongLong(&ok);
        if (!ok)
            return {0};
        parts.append(n);
    }
    return parts;
}

bool version_is_newer(const QString& candidate, const QString& installed)
{
    const QList<qint64> a = _ver(candidate);
    const QList<qint64> b = _ver(installed);
    // Asks whether the installed version sorts before the candidate, hence b first. {1, 9} sorts
    // before {1, 10}, so 1.10 is newer than 1.9; equal versions give false.
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

ManifestReading read_update_manifest(const QByteArray& body)
{
    ManifestReading r;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work on conversion to QString, so that has to happen before hasError is
    // asked.
    const QString text = utf8.decode(body);
    if (utf8.hasError()) {
        r.error = QStringLiteral("the answer is not UTF-8 text");
        return r;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError) {
        r.error = QStringLiteral("the answer is not JSON: %1").arg(err.errorString());
        return r;
    }
    if (!doc.isObject()) {
        r.error = QStringLiteral("the answer is not a JSON object");
        return r;
    }
    // A JSON number loses trailing zeros: 1.10 becomes "1.1". Other kinds are serialised inside an
    // array, whose brackets are then cut off.
    const QJsonValue v = doc.object().value(QStringLiteral("version"));
    if (v.isString())
        r.version = v.toString().trimmed();
    else if (v.isDouble())
        r.version = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    else if (!v.isUndefined()) // true, null, a list or an object: their JSON text, never a version
        r.version = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    r.ok = true;
    return r;
}

QString update_user_agent()
{
    return QStringLiteral("%1_-_%2_%3")
        .arg(QLatin1String(APP_MAKER), QLatin1String(APP_NAME), QLatin1String(APP_VERSION));
}

} // namespace selvane
