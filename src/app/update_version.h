#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace selvane {

// A version as a sequence of whole numbers: "1.0.2" → {1, 0, 2}. Any part
// that is not a whole number (an empty text, "1.0.0-beta", "1..2") makes the
// whole version {0}.
QList<qint64> _ver(const QString& text);

// Sequences compared element by element from the left; when one is the
// beginning of the other, the shorter is older ("1.0" < "1.0.0").
bool version_is_newer(const QString& candidate, const QString& installed);

// What the update manifest says: its "version" member as text, blanks
// stripped (a JSON number is read as its text; empty when the member is
// missing), or why it could not be read.
struct ManifestReading {
    bool ok = false;
    QString version;
    QString error;
};
ManifestReading read_update_manifest(const QByteArray& body);

// The User-Agent of the update request: "Vantorel_-_Selvane_" + version.
QString update_user_agent();

} // namespace selvane
