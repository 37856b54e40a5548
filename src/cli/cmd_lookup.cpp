#include "cli/cli.h"

#include "services/credentials.h"
#include "services/discogs.h"
#include "services/musicbrainz.h"
#include "services/service_error.h"
#include "services/spotify.h"

namespace selvane::cli {

namespace {

QList<LookupResult> as_list(const std::optional<LookupResult>& result)
{
    return result ? QList<LookupResult>{*result} : QList<LookupResult>{};
}

int run_lookup(const QStringList& args, Io& io)
{
    ArgReader reader(args);
    if (reader.at_end())
        throw UsageError(QStringLiteral("lookup needs a service: musicbrainz, discogs or spotify"));
    const QString service = reader.take();
    QString artist;
    QString title;
    while (!reader.at_end()) {
        const QString arg = reader.take();
        if (arg == QLatin1String("--artist") || arg.startsWith(QLatin1String("--artist=")))
            artist = reader.value_of(QStringLiteral("--artist"));
        else if (arg == QLatin1String("--title") || arg.startsWith(QLatin1String("--title=")))
            title = reader.value_of(QStringLiteral("--title"));
        else
            throw UsageError(QStringLiteral("lookup: unknown argument %1").arg(arg));
    }

    QList<LookupResult> results;
    try {
        if (service == QLatin1String("musicbrainz")) {
            results = mb_search(artist, title);
        } else if (service == QLatin1String("discogs")) {
            _discogs_load_token();
            results = as_list(discogs_search(artist, title));
        } else if (service == QLatin1String("spotify")) {
            _spotify_load_creds();
            results = as_list(spotify_search(artist, title));
        } else {
            throw UsageError(
                QStringLiteral("lookup: unknown service %1 (musicbrainz, discogs or spotify)").arg(service));
        }
    } catch (const ServiceError& e) {
        io.err << e.message() << "\n";
        return kExitItemFailed;
    }
    io.out << QString::fromUtf8(to_json_text(results));
    return kExitOk;
}

const Registrar reg{{
    QStringLiteral("lookup"),
    QStringLiteral("lookup musicbrainz|discogs|spotify [--artist A] [--title T]"),
    QStringLiteral("Look a track up online and print the candidates as a JSON array."),
    QStringLiteral("Every key of each result is printed: the tag fields the service fills and\n"
                   "_display, _release_id and _cover_url. No hit prints [].\n"
                   "Discogs and Spotify use the credentials stored in the home folder\n"
                   "(~/.selvane_discogs_token.json, ~/.selvane_spotify.json); without a Discogs\n"
                   "token the search goes out unsigned, without Spotify credentials nothing is found.\n"
                   "Service addresses come from the SELVANE_* settings (see 'selvane-cli settings').\n"
                   "A failure prints its message on standard error and exits with 1."),
    run_lookup,
}};

} // namespace

} // namespace selvane::cli
