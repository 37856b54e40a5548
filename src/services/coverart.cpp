/*
 * Downloads cover images, either by MusicBrainz release id or from a given address. Both public
 * fetches refuse empty input first and then share fetch_image, which sets the time limit and sorts
 * the failures; they differ in address and User-Agent.
 */
#include "services/coverart.h"

#include "core/settings.h"
#include "services/encoding.h"
#include "services/http.h"
#include "services/identity.h"

namespace selvane {

namespace {

constexpr double kImageLimitSec = 8.0;

std::optional<QByteArray> fetch_image(const QString& url, const QByteArray& user_agent)
{
    try {
        return _http_get(url, {{"User-Agent", user_agent}}, kImageLimitSec);
    } catch (const HttpTimeout&) {
        // Must stay ahead of the ServiceError handler, which would otherwise take a time-out for a
        // missing cover.
        throw;
    } catch (const ServiceError&) {
        return std::nullopt;
    }
}

} // namespace

QString cover_art_url(const QString& release_id)
{
    // The id comes from a service's reply: encoded, it stays one path segment.
    return setting(Setting::CoverartUrl) + QStringLiteral("/release/") +
           QString::fromLatin1(percent_encode(release_id)) + QStringLiteral("/front");
}

std::optional<QByteArray> fetch_cover_art(const QString& release_id)
{
    if (release_id.isEmpty())
        return std::nullopt;
    return fetch_image(cover_art_url(release_id), _MB_UA());
}

std::optional<QByteArray> fetch_url_image(const QString& url)
{
    if (url.isEmpty())
        return std::nullopt;
    return fetch_image(url, _DISCOGS_UA());
}

} // namespace selvane
