#include "editor/logic/bulk_online.h"

#include "i18n/catalogue.h"
#include "services/coverart.h"
#include "services/discogs.h"
#include "services/musicbrainz.h"
#include "services/spotify.h"
#include "tags/writer_lines.h"

#include <QFileInfo>

#include <chrono>
#include <exception>
#include <thread>

namespace selvane {

namespace {

const QString kFail = QStringLiteral("  ✗ ");

QString name_of(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Every failure of a lookup as the text the log shows: the service's own
// message, or whatever else went wrong.
template <typename Lookup> std::optional<QString> failure_of(Lookup&& lookup)
{
    try {
        lookup();
    } catch (const std::exception& e) {
        return failure_message(e);
    }
    return std::nullopt;
}

} // namespace

std::optional<OnlineSource> online_source(const QString& name)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("musicbrainz"))
        return OnlineSource::MusicBrainz;
    if (n == QLatin1String("discogs"))
        return OnlineSource::Discogs;
    if (n == QLatin1String("spotify"))
        return OnlineSource::Spotify;
    return std::nullopt;
}

QString online_source_name(OnlineSource source)
{
    switch (source) {
    case OnlineSource::Discogs:
        return QStringLiteral("Discogs");
    case OnlineSource::Spotify:
        return QStringLiteral("Spotify");
    case OnlineSource::MusicBrainz:
        break;
    }
    return QStringLiteral("MusicBrainz");
}

bool source_connected(OnlineSource source)
{
    switch (source) {
    case OnlineSource::Discogs:
        return discogs_connected();
    case OnlineSource::Spotify:
        return spotify_connected();
    case OnlineSource::MusicBrainz:
        break;
    }
    return true;
}

std::optional<LookupResult> find_match(OnlineSource source, const SearchTerms& terms)
{
    switch (source) {
    case OnlineSource::Discogs:
        return discogs_search(terms.artist, terms.title);
    case OnlineSource::Spotify:
        return spotify_search(terms.artist, terms.title);
    case OnlineSource::MusicBrainz:
        break;
    }
    const QList<LookupResult> results = mb_search(terms.artist, terms.title, 1);
    if (results.isEmpty())
        return std::nullopt;
    return results.first();
}

Cover fetch_match_cover(OnlineSource source, const LookupResult& match)
{
    if (source == OnlineSource::MusicBrainz)
        return fetch_cover_art(match._release_id);
    return fetch_url_image(match._cover_url);
}

TagRecord merge_match(const TagRecord& record, const LookupResult& match)
{
    TagRecord merged = record;
    for (const QString& key : ID3_FIELDS()) {
        const QString value = match.record.value(key);
        if (!value.isEmpty())
            merged.insert(key, value);
    }
    return merged;
}

BulkStep tag_all_file(const QString& path, OnlineSource source)
{
    const TagRecord record = read_tags(path);
    std::optional<LookupResult> match;
    if (const auto failure = failure_of([&] { match = find_match(source, search_terms(path, record)); }))
        return {BulkStep::Failed, kFail + *failure + QLatin1Char('\n')};
    if (!match)
        return {BulkStep::Skipped, _(QStringLiteral("log_no_match"))};

    Cover cover;
    // A cover that cannot be fetched, a time-out included, leaves the file's own.
    failure_of([&] { cover = fetch_match_cover(source, *match); });
    const bool fetched = cover.has_value();
    // The match goes over the file's record as it is when written, not as it
    // was before the lookup, so an edit made meanwhile stays.
    const TagSaveResult result = update_tags(path, [&](TagRecord& current, Cover& current_cover) {
        current = merge_match(current, *match);
        if (fetched)
            current_cover = cover;
        return std::optional<QString>();
    });
    if (!result.saved())
        return {BulkStep::Failed, kFail + shown_message(result) + QLatin1Char('\n')};
    const QString added = fetched ? QStringLiteral(" + Cover") : QString();
    return {BulkStep::Done, tool_saved_line(match->_display + added, result), true};
}

BulkStep cover_all_file(const QString& path, OnlineSource source)
{
    const QString name = name_of(path);
    const QList<NamedValue> named{{QStringLiteral("name"), name}};
    if (read_cover(path))
        return {BulkStep::Skipped, _(QStringLiteral("log_cover_exists"), named), false, false};

    const TagRecord record = read_tags(path);
    Cover cover;
    const auto failure = failure_of([&] {
        if (const std::optional<LookupResult> match = find_match(source, search_terms(path, record)))
            cover = fetch_match_cover(source, *match);
    });
    if (failure)
        return {BulkStep::Failed, tool_failure_line(name, *failure)};
    if (!cover)
        return {BulkStep::Skipped, _(QStringLiteral("log_cover_not_found"), named)};
    const TagSaveResult result = update_tags(path, [&](TagRecord&, Cover& current_cover) {
        current_cover = cover;
        return std::optional<QString>();
    });
    if (!result.saved())
        return {BulkStep::Failed, tool_failure_line(name, shown_message(result))};
    return {BulkStep::Done, tool_saved_line(name, result), true};
}

void BulkTally::add(const BulkStep& step)
{
    switch (step.kind) {
    case BulkStep::Done:
        ++done;
        break;
    case BulkStep::Skipped:
        ++skipped;
        break;
    case BulkStep::Failed:
        ++errors;
        break;
    }
}

QString tag_all_summary(const BulkTally& tally)
{
    QString text = _(QStringLiteral("log_tag_all_done"), {{QStringLiteral("ok"), tally.done}});
    if (tally.skipped > 0)
        text += _(QStringLiteral("log_tag_all_skipped"), {{QStringLiteral("n"), tally.skipped}});
    if (tally.errors > 0)
        text += _(QStringLiteral("log_errors"), {{QStringLiteral("n"), tally.errors}});
    return text;
}

QString cover_all_summary(const BulkTally& tally)
{
    QString text = _(QStringLiteral("log_cover_all_done"),
                     {{QStringLiteral("found"), tally.done}, {QStringLiteral("skipped"), tally.skipped}});
    if (tally.errors > 0)
        text += _(QStringLiteral("log_errors_comma"), {{QStringLiteral("n"), tally.errors}});
    return text + QLatin1Char('\n');
}

QString tag_all_header(int n)
{
    return _(QStringLiteral("log_tag_all_header"), {{QStringLiteral("n"), n}});
}

QString cover_all_header(int n, OnlineSource source)
{
    return _(QStringLiteral("log_cover_all_header"),
             {{QStringLiteral("n"), n}, {QStringLiteral("source"), online_source_name(source)}});
}

QString tag_all_counter(int i, int n, const QString& path)
{
    return QStringLiteral("[%1/%2] ").arg(i).arg(n) + name_of(path);
}

BulkTally run_bulk(const QStringList& files, OnlineSource source, const BulkRun& run)
{
    BulkTally tally;
    const int n = int(files.size());
    for (int i = 1; i <= n; ++i) {
        const QString& path = files.at(i - 1);
        if (run.started)
            run.started(i, n, path);
        BulkStep step;
        // Nothing of one file ends the run.
        if (const auto failure = failure_of([&] { step = run.step(path, source); }))
            step = {BulkStep::Failed, tool_failure_line(name_of(path), *failure)};
        tally.add(step);
        if (run.finished)
            run.finished(i, n, path, step);
        if (step.looked_up && i < n && run.pause)
            run.pause(BULK_PAUSE_MS);
    }
    return tally;
}

void bulk_sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace selvane
