/*
 * Searches one online service for a track and leaves printing and the exit status to
 * print_lookup_results. The first argument names the service and the rest are options, read in
 * order through ArgReader. Each service is wrapped in a lambda, so the search runs under the
 * control of the printing helper. Discogs and Spotify have their stored credentials loaded first.
 */
#include "cli/cli.h"
#include "cli/service_output.h"

#include "services/credentials.h"
#include "services/discogs.h"
#include "services/musicbrainz.h"
#include "services/spotify.h"

namespace selvane::cli {

namespace {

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
        // Both "--artist A" and "--artist=A" are accepted. The argument has already been taken
        // when value_of is called, and a repeated option overwrites the earlier value. Neither
        // option is required: one left out reaches the search as an empty string.
        if (arg == QLatin1String("--artist") || arg.startsWith(QLatin1String("--artist=")))
            artist = reader.value_of(QStringLiteral("--artist"));
        else if (arg == QLatin1String("--title") || arg.startsWith(QLatin1String("--title=")))
            title = reader.value_of(QStringLiteral("--title"));
        else
            throw UsageError(QStringLiteral("lookup: unknown argument %1").arg(arg));
    }

    if (service == QLatin1String("musicbrainz"))
        return print_lookup_results(io, [&] { return mb_search(artist, title); });
    if (service == QLatin1String("discogs")) {
        // The search receives only artist and title, so the token has to be loaded by a separate
        // call before it.
        _discogs_load_token();
        return print_lookup_results(io, [&] { return discogs_search(artist, title); });
    }
    if (service == QLatin1String("spotify")) {
        _spotify_load_creds();
        return print_lookup_results(io, [&] { return spotify_search(artist, title); });
    }
    // Reached only after all options were parsed, so an unknown option is reported ahead of an
    // unknown service.
    throw UsageError(QStringLiteral("lookup: unknown service %1 (musicbrainz, discogs or spotify)").arg(service));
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
