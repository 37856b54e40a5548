#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace selvane {

// A track's metadata as one flat map from field key to text. A missing key and
// an empty text mean the same: read with `record.value(key)`. Keys other than
// the sixteen known ones (lookup results add keys beginning with "_") are
// carried along and ignored by the codec.
using TagRecord = QMap<QString, QString>;

// Where the tags of a listed file come from (the tag cache in the window,
// read_tags on the command line).
using TagSource = std::function<TagRecord(const QString& path)>;

// The sixteen keys the codec knows, in the order the tag editor lists them,
// followed by the two ReplayGain keys.
const QStringList& TAG_KEYS();

// The fourteen editor fields in their fixed order (no ReplayGain keys). Its
// order is also that of lookup results and of the CSV columns.
const QStringList& ID3_FIELDS();

// Labels offered by the batch field setter, in order, and their keys.
const QStringList& _BATCH_FIELDS();
const QHash<QString, QString>& _BATCH_FIELD_KEY();

// Field key to frame identifier for the twelve keys carried in standard
// frames, in the order the builder writes them.
const std::vector<std::pair<QString, QByteArray>>& _EASY_TO_FID();
// The eleven text-frame identifiers (all of the above but COMM) to their keys.
const QHash<QByteArray, QString>& _FID_TO_EASY();

// A tempo text as a file holds it, when it is a number: blanks around it
// dropped, a decimal comma read as a point, decimals kept ("128,5" gives
// "128.5"); a number in another spelling ("1.285e2") as its plain decimal
// form. Empty for anything that is not a finite number ("fast").
QString _tempo_as_held(const QString& text);

} // namespace selvane
