/*
 * Identifies an audio file by its sound. The fpcalc tool computes a fingerprint, AcoustID turns it
 * into a recording, and a MusicBrainz request adds album, year and release id. Building addresses
 * and parsing output are kept apart from running the tool and sending requests, and
 * acoustid_lookup chains the steps in that order. A failure up to the AcoustID reply leaves as
 * ServiceError and no match is an empty optional, while a ServiceError in the MusicBrainz step
 * only leaves its fields empty.
 */
#include "services/acoustid.h"

#include "audio/tools.h"
#include "core/settings.h"
#include "i18n/catalogue.h"
#include "services/encoding.h"
#include "services/http.h"
#include "services/identity.h"

#include <QJsonArray>
#include <QStringList>

#include <chrono>
#include <thread>

namespace selvane {

namespace {

constexpr double kLookupLimitSec = 15.0;
constexpr double kFollowUpLimitSec = 10.0;
// MusicBrainz asks for one request a second; the follow-up comes right after
// an AcoustID request and keeps its own pause.
constexpr std::chrono::seconds kFollowUpPause{1};

// The match is already found when this runs, so a ServiceError from the request or from parsing
// gives an empty MbRelease instead of losing the title and artist.
MbRelease follow_up(const QString& recording_id)
{
    // Blocks the calling thread for the whole pause, so a lookup that gets this far takes at least
    // a second longer.
    std::this_thread::sleep_for(kFollowUpPause);
    try {
        return parse_mb_recording_release(parse_json_object(
            _http_get(mb_recording_url(recording_id), {{"User-Agent", _MB_UA()}}, kFollowUpLimitSec)));
    } catch (const ServiceError&) {
        return {};
    }
}

} // namespace

Fingerprint parse_fpcalc_output(const QByteArray& std_out)
{
    QJsonObject out;
    try {
        out = parse_json_object(std_out);
    } catch (const ServiceError& e) {
        // Names the tool in the message, since the JSON error alone would not tell whose output
        // was unreadable.
        throw ServiceError(QStringLiteral("fpcalc: ") + e.message());
    }
    if (!out.value(QStringLiteral("duration")).isDouble() || !out.value(QStringLiteral("fingerprint")).isString())
        throw ServiceError(_(QStringLiteral("svc_fpcalc_no_fingerprint")));
    return {out.value(QStringLiteral("duration")).toDouble(), out.value(QStringLiteral("fingerprint")).toString()};
}

Fingerprint run_fpcalc(const QString& fpcalc, const QString& path, int timeout_ms)
{
    ToolResult result;
    try {
        result = run_tool(fpcalc, fpcalc_args(path), {QByteArray(), timeout_ms});
    } catch (const ToolError& e) {
        // Turns the tool runner's error into a ServiceError, so callers have one kind of failure
        // to handle.
        throw ServiceError(e.message());
    }
    // Checked before parsing, so whatever a failed run printed is not taken for a fingerprint.
    if (result.exit_code != 0)
        throw ServiceError(QStringLiteral("fpcalc: ") + result.err_text().trimmed());
    return parse_fpcalc_output(result.std_out);
}

QString acoustid_lookup_url(const QString& api_key, const Fingerprint& fp)
{
    // The cast drops the fraction, so 215.9 seconds are sent as 215. Only the key and the
    // fingerprint are encoded; the plus signs in the meta list are written as they go out.
    return setting(Setting::AcoustidApiUrl) + QStringLiteral("/v2/lookup?client=") +
           QString::fromLatin1(query_encode(api_key)) +
           QStringLiteral("&meta=recordings+releases+artists+compress&duration=") +
           QString::number(static_cast<qint64>(fp.duration)) + QStringLiteral("&fingerprint=") +
           QString::fromLatin1(query_encode(fp.fingerprint));
}

std::optional<AcoustidMatch> parse_acoustid_reply(const QJsonObject& reply)
{
    if (reply.value(QStringLiteral("status")).toString() != QLatin1String("ok"))
        return std::nullopt;
    const QJsonArray results = reply.value(QStringLiteral("results")).toArray();
    if (results.isEmpty())
        return std::nullopt;
    // Starts from the first result and replaces it only on a strictly higher score, so the earlier
    // of two equals wins: 0.81, 0.93, 0.93 gives the second. A missing score counts as 0.
    QJsonObject best = results.first().toObject();
    for (const QJsonValue& v : results) {
        const QJsonObject r = v.toObject();
        if (r.value(QStringLiteral("score")).toDouble(0.0) > best.value(QStringLiteral("score")).toDouble(0.0))
            best = r;
    }
    const QJsonObject recording = first_object(best, QStringLiteral("recordings"));
    // Tests the array itself, so a best result without recordings is no match; lower-scored
    // results are not tried in its place.
    if (best.value(QStringLiteral("recordings")).toArray().isEmpty())
        return std::nullopt;
    QStringList artists;
    for (const QJsonValue& a : recording.value(QStringLiteral("artists")).toArray())
        artists << json_text(a.toObject(), QStringLiteral("name"));
    return AcoustidMatch{json_text(recording, QStringLiteral("id")), json_text(recording, QStringLiteral("title")),
                         artists.join(QStringLiteral(", "))};
}

QString mb_recording_url(const QString& recording_id)
{
    // The id comes from a service's reply: encoded, it stays one path segment.
    return setting(Setting::MusicbrainzUrl) + QStringLiteral("/ws/2/recording/") +
           QString::fromLatin1(percent_encode(recording_id)) + QStringLiteral("?inc=releases+artists&fmt=json");
}

MbRelease parse_mb_recording_release(const QJsonObject& reply)
{
    // The first release in the order of the reply is taken, without comparing dates or countries.
    const QJsonObject release = first_object(reply, QStringLiteral("releases"));
    return {json_text(release, QStringLiteral("title")), year_of(json_text(release, QStringLiteral("date"))),
            json_text(release, QStringLiteral("id"))};
}

std::optional<LookupResult> acoustid_lookup(const QString& path, const QString& api_key)
{
    const QString fpcalc = _find_fpcalc();
    if (fpcalc.isEmpty())
        throw ServiceError(_(QStringLiteral("svc_fpcalc_not_found")));
    // Uses the default limit of kFpcalcTimeoutMs. An fpcalc failure throws here, before a request
    // is sent.
    const Fingerprint fp = run_fpcalc(fpcalc, path);
    const auto match = parse_acoustid_reply(
        parse_json_object(_http_get(acoustid_lookup_url(api_key, fp), {{"User-Agent", _MB_UA()}}, kLookupLimitSec)));
    if (!match)
        return std::nullopt;
    // Without a recording id there is nothing to ask for, so both the request and its one-second
    // pause are skipped.
    const MbRelease release = match->recording_id.isEmpty() ? MbRelease{} : follow_up(match->recording_id);

    LookupResult r;
    // The recording's artist also serves as album artist. Fields that neither service supplies
    // here are present with empty text rather than left out.
    r.record = {
        {QStringLiteral("title"), match->title},  {QStringLiteral("artist"), match->artist},
        {QStringLiteral("album"), release.album}, {QStringLiteral("albumartist"), match->artist},
        {QStringLiteral("date"), release.date},   {QStringLiteral("tracknumber"), QString()},
        {QStringLiteral("genre"), QString()},     {QStringLiteral("bpm"), QString()},
        {QStringLiteral("key"), QString()},       {QStringLiteral("energy"), QString()},
        {QStringLiteral("comment"), QString()},
    };
    r._display = match->artist + QStringLiteral(" — ") + match->title;
    // Stays empty when the follow-up brought nothing; fetch_cover_art answers an empty id with
    // none and sends no request.
    r._release_id = release.release_id;
    return r;
}

} // namespace selvane
