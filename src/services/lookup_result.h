#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include "tags/tag_record.h"

namespace selvane {

// One candidate from an online source.
struct LookupResult {
    // Tag fields as the source fills them: a key the source never fills is
    // absent, one it fills without a value is present and empty.
    TagRecord record;
    QString _display;    // one line naming the candidate
    QString _release_id; // MusicBrainz release for the Cover Art Archive
    QString _cover_url;  // direct cover address, used without a release id

    bool operator==(const LookupResult&) const = default;
};

// Every key of the result: the record's keys and the three entries.
QJsonObject to_json(const LookupResult& result);

// The results as a JSON array text, "[]" when there are none.
QByteArray to_json_text(const QList<LookupResult>& results);

} // namespace selvane
