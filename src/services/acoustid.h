#pragma once

#include "services/lookup_result.h"
#include "services/service_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace selvane {

// The time fpcalc may take for one file.
inline constexpr int kFpcalcTimeoutMs = 30000;

struct Fingerprint {
    double duration = 0.0; // seconds
    QString fingerprint;
};

// Runs fpcalc on a file. Throws ServiceError with "fpcalc: " and the trimmed
// error output on a non-zero exit, with the tool runner's own text when it
// cannot start, crashes or outlives `timeout_ms`, and when its output holds
// no duration and fingerprint.
Fingerprint run_fpcalc(const QString& fpcalc, const QString& path, int timeout_ms = kFpcalcTimeoutMs);
Fingerprint parse_fpcalc_output(const QByteArray& std_out);

QString acoustid_lookup_url(const QString& api_key, const Fingerprint& fp);

// The best-scored result's first recording: id, title and artists.
struct AcoustidMatch {
    QString recording_id;
    QString title;
    QString artist;
};
// None when the status is not "ok" or no result or recording is there.
std::optional<AcoustidMatch> parse_acoustid_reply(const QJsonObject& reply);

// Album, year and release id from the first release of a MusicBrainz
// recording reply.
struct MbRelease {
    QString album;
    QString date;
    QString release_id;
};
MbRelease parse_mb_recording_release(const QJsonObject& reply);
QString mb_recording_url(const QString& recording_id);

// Identifies a file by its sound. Throws ServiceError (HttpTimeout for a
// timed-out lookup) for a missing fpcalc — before any request — an fpcalc
// failure, and a failed lookup request or unreadable reply; no match gives
// none. The MusicBrainz follow-up only adds what it can.
std::optional<LookupResult> acoustid_lookup(const QString& path, const QString& api_key);

} // namespace selvane
