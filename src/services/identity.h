#pragma once

#include <QByteArray>
#include <QString>

namespace selvane {

// The contact address that every request's identification names.
QString _CONTACT_EMAIL();

// User-Agent for MusicBrainz, the Cover Art Archive and AcoustID:
// "Vantorel_-_Selvane_v1.0.0 (contact)".
QByteArray _MB_UA();

// User-Agent for Discogs and for images from a plain address:
// "Vantorel_-_Selvane_v1.0.0 +contact".
QByteArray _DISCOGS_UA();

} // namespace selvane
