#include "editor/logic/lookup_flow.h"

#include "core/settings.h"
#include "i18n/catalogue.h"
#include "services/coverart.h"
#include "services/credentials.h"
#include "services/discogs.h"
#include "services/musicbrainz.h"
#include "services/spotify.h"
#include "tags/tag_file.h"

#include <QFileInfo>
#include <QUrl>

namespace selvane {

namespace {

// The pages as the catalogue's texts name them (the compiled-in defaults).
const QString kCatalogueDashboard = QStringLiteral("developer.spotify.com/dashboard");
const QString kCatalogueAcoustidLogin = QStringLiteral("acoustid.org/login");
const QString kCatalogueAcoustidHost = QStringLiteral("acoustid.org");

QString without_scheme(const QString& address)
{
    const qsizetype sep = address.indexOf(QStringLiteral("://"));
    return sep < 0 ? address : address.mid(sep + 3);
}

QList<LookupResult> one_or_none(const std::optional<LookupResult>& hit)
{
    return hit ? QList<LookupResult>{*hit} : QList<LookupResult>{};
}

} // namespace

QString failure_message(const std::exception& e)
{
    if (const auto* s = dynamic_cast<const ServiceError*>(&e))
        return s->message();
    return QString::fromLocal8Bit(e.what());
}

bool discogs_connected()
{
    return !_discogs_token().isEmpty();
}

bool spotify_connected()
{
    return !_spotify_client_id().isEmpty() && !_spotify_client_secret().isEmpty();
}

SearchTerms lookup_terms(const QString& path)
{
    return search_terms(path, read_tags(path));
}

SearchTerms search_terms(const QString& path, const TagRecord& record)
{
    SearchTerms terms{record.value(QStringLiteral("artist")).trimmed(), record.value(QStringLiteral("title")).trimmed()};
    if (terms.artist.isEmpty() && terms.title.isEmpty()) {
        // completeBaseName: "A - B.remix.mp3" keeps ".remix" as part of the title.
        const auto [artist, title] = _parse_filename(QFileInfo(path).completeBaseName());
        terms = {artist, title};
    }
    return terms;
}

QList<LookupResult> search_source(const QString& source, const SearchTerms& terms)
{
    if (source == QLatin1String("Discogs"))
        return one_or_none(discogs_search(terms.artist, terms.title));
    if (source == QLatin1String("Spotify"))
        return one_or_none(spotify_search(terms.artist, terms.title));
    return mb_search(terms.artist, terms.title);
}

FormState apply_result(FormState form, const LookupResult& result)
{
    for (const QString& key : ID3_FIELDS()) {
        const QString value = result.record.value(key);
        if (!value.isEmpty())
            form.fields.insert(key, value);
    }
    return form;
}

bool has_cover_source(const LookupResult& result)
{
    return !result._release_id.isEmpty() || !result._cover_url.isEmpty();
}

FetchedCover fetch_result_cover(const LookupResult& result)
{
    try {
        const std::optional<QByteArray> bytes = !result._release_id.isEmpty() ? fetch_cover_art(result._release_id)
                                                                             : fetch_url_image(result._cover_url);
        if (bytes && !bytes->isEmpty())
            return {FetchedCover::Bytes, *bytes};
        return {};
    } catch (const HttpTimeout&) {
        return {FetchedCover::TimedOut, {}};
    } catch (const std::exception&) {
        // Any other failure counts as no cover.
        return {};
    }
}

QString cover_status(FetchedCover::Outcome outcome)
{
    switch (outcome) {
    case FetchedCover::Bytes:
        return _(QStringLiteral("cover_fetched_ok"));
    case FetchedCover::TimedOut:
        return _(QStringLiteral("cover_fetched_timeout"));
    case FetchedCover::None:
        break;
    }
    return _(QStringLiteral("cover_fetched_none"));
}

bool Countdown::tick()
{
    if (n_ <= 0)
        return false;
    --n_;
    return true;
}

QString spotify_instructions_text()
{
    return _(QStringLiteral("spotify_instructions"))
        .replace(kCatalogueDashboard, without_scheme(setting(Setting::SpotifyDashboardUrl)));
}

QString acoustid_instructions_text()
{
    return _(QStringLiteral("acoustid_instructions"))
        .replace(kCatalogueAcoustidLogin, without_scheme(setting(Setting::AcoustidLoginUrl)));
}

QString acoustid_open_site_text()
{
    const QString host = QUrl(setting(Setting::AcoustidLoginUrl)).host();
    return _(QStringLiteral("acoustid_open_site")).replace(kCatalogueAcoustidHost, host.isEmpty() ? kCatalogueAcoustidHost : host);
}

} // namespace selvane
