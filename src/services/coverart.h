#pragma once

#include "services/service_error.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace selvane {

// The address of a release's front cover at the Cover Art Archive.
QString cover_art_url(const QString& release_id);

// The front cover of a MusicBrainz release, unexamined. None for an empty id
// (nothing is sent) and for every failure but a time-out, which is thrown as
// HttpTimeout so that callers can tell it from a missing cover.
std::optional<QByteArray> fetch_cover_art(const QString& release_id);

// The bytes at an image address, with the same rules.
std::optional<QByteArray> fetch_url_image(const QString& url);

} // namespace selvane
