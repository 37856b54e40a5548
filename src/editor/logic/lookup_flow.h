#pragma once
// The online lookup of the tag form without its widgets: which services are
// connected, the search terms of a file, the search of one source, a result
// laid over the form, the cover fetch of a result and the texts of the
// connection dialogs that name the services' pages.
#include "editor/logic/tag_form.h"
#include "services/lookup_result.h"

#include <QList>
#include <QString>

#include <exception>

namespace selvane {

// A worker's failure as the user sees it: a ServiceError's message as it
// stands, anything else by its own text.
QString failure_message(const std::exception& e);

// Discogs counts as connected with a non-empty access token, Spotify with a
// non-empty client id and client secret.
bool discogs_connected();
bool spotify_connected();

struct SearchTerms {
    QString artist;
    QString title;
};

// Artist and title of a file's record, trimmed; when both are empty, the two
// guessed from the file name without its extension.
SearchTerms search_terms(const QString& path, const TagRecord& record);
// The same with the record read from disk now.
SearchTerms lookup_terms(const QString& path);

// The search of `source` ("MusicBrainz", "Discogs" or "Spotify"): Discogs and
// Spotify give their one hit or none, MusicBrainz up to eight. Throws the
// clients' ServiceError.
QList<LookupResult> search_source(const QString& source, const SearchTerms& terms);

// The form with each of the fourteen fields that the result fills with a
// non-empty value replaced; everything else, the cover included, as it was.
FormState apply_result(FormState form, const LookupResult& result);

// How a result's cover fetch ended.
struct FetchedCover {
    enum Outcome { Bytes, None, TimedOut };
    Outcome outcome = None;
    QByteArray bytes;
};

// Whether a result names a cover to fetch: a release id or a cover address.
bool has_cover_source(const LookupResult& result);
// The Cover Art Archive front image for a release id, else the cover
// address. Never throws; a time-out is told apart from a missing cover.
FetchedCover fetch_result_cover(const LookupResult& result);
// The lookup status after the fetch.
QString cover_status(FetchedCover::Outcome outcome);

// A countdown of whole seconds shown while a search runs: 30 at the start,
// one less on every tick, finished once 0 has been shown.
class Countdown {
public:
    static constexpr int START = 30;
    void start() { n_ = START; }
    // One second passed: false, and nothing changes, once 0 was shown.
    bool tick();
    int seconds() const { return n_; }
    bool finished() const { return n_ <= 0; }

private:
    int n_ = 0;
};

// The connection dialogs' texts that name a service page: the catalogue
// names the compiled-in pages, the build or the environment may name others.
QString spotify_instructions_text();
QString acoustid_instructions_text();
QString acoustid_open_site_text();

} // namespace selvane
