/*
 * Turns lookup results into JSON, laying the record's fields and the three underscore entries side
 * by side in one flat object.
 */
#include "services/lookup_result.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace selvane {

QJsonObject to_json(const LookupResult& result)
{
    QJsonObject out;
    for (auto it = result.record.cbegin(); it != result.record.cend(); ++it)
        out.insert(it.key(), it.value());
    // Inserted after the record, so these entries win over a record key of the same name.
    out.insert(QStringLiteral("_display"), result._display);
    out.insert(QStringLiteral("_release_id"), result._release_id);
    out.insert(QStringLiteral("_cover_url"), result._cover_url);
    return out;
}

QByteArray to_json_text(const QList<LookupResult>& results)
{
    if (results.isEmpty())
        return "[]\n";
    QJsonArray array;
    for (const LookupResult& r : results)
        array.append(to_json(r));
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

} // namespace selvane
