#pragma once
// Tag all and cover all without their widgets: one online lookup per file of
// the list, written straight into the file, with the log lines and summaries
// that the window's log and the command line show alike.
#include "editor/logic/lookup_flow.h"
#include "services/lookup_result.h"
#include "tags/id3v2.h"
#include "tags/tag_record.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace selvane {

enum class OnlineSource { MusicBrainz, Discogs, Spotify };

// The source by the text of the form's source choice ("MusicBrainz",
// "Discogs", "Spotify") or by its lower-case command-line name; none for
// anything else.
std::optional<OnlineSource> online_source(const QString& name);
// The text of the form's source choice.
QString online_source_name(OnlineSource source);

// Whether the source has the credentials a search needs: Discogs its access
// token, Spotify client id and secret; MusicBrainz always.
bool source_connected(OnlineSource source);


// The first match of the source (MusicBrainz asked for one result). Throws
// ServiceError with the service's own text.
std::optional<LookupResult> find_match(OnlineSource source, const SearchTerms& terms);
// The match's cover: the Cover Art Archive for a MusicBrainz release, the
// image address otherwise. Throws HttpTimeout when the fetch times out.
Cover fetch_match_cover(OnlineSource source, const LookupResult& match);

// The record tag all writes: the file's record with every non-empty value of
// the match's fourteen editor fields laid over it; everything else stays.
TagRecord merge_match(const TagRecord& record, const LookupResult& match);

// What one file came to, with its finished log line (line break included).
struct BulkStep {
    enum Kind { Done, Skipped, Failed };
    Kind kind = Skipped;
    QString line;
    // The file was rewritten.
    bool wrote = false;
    // A lookup was made, so the service needs its pause before the next file.
    bool looked_up = true;
};

// One file of tag all: search, merge, fetch the cover (any failure is no
// cover), write with the fetched or the file's own cover.
BulkStep tag_all_file(const QString& path, OnlineSource source);
// One file of cover all: skipped without a lookup when it has a cover; else
// search and fetch, and write the record as read with the new cover.
BulkStep cover_all_file(const QString& path, OnlineSource source);

struct BulkTally {
    int done = 0;
    int skipped = 0;
    int errors = 0;
    void add(const BulkStep& step);
};

// "\nDone — 2 tagged, 1 without match, 1 error(s)" without a final line break.
QString tag_all_summary(const BulkTally& tally);
// "\nDone — 1 cover(s) saved, 2 skipped, 1 error(s)" and a line break.
QString cover_all_summary(const BulkTally& tally);
QString tag_all_header(int n);
QString cover_all_header(int n, OnlineSource source);
// The counter and name that begin a file's line in tag all: "[2/3] name".
QString tag_all_counter(int i, int n, const QString& path);

// The pause between looked-up files, 1.1 s, so that a service sees about one
// request a second.
inline constexpr int BULK_PAUSE_MS = 1100;

// A run over a list in order, as the window's worker and the command line
// make it. `started` comes before each file's lookup (i counting from 1),
// `finished` after it; `pause` is called with BULK_PAUSE_MS after every
// looked-up file but the last.
struct BulkRun {
    std::function<BulkStep(const QString& path, OnlineSource source)> step;
    std::function<void(int i, int n, const QString& path)> started;
    std::function<void(int i, int n, const QString& path, const BulkStep& step)> finished;
    std::function<void(int ms)> pause;
};
BulkTally run_bulk(const QStringList& files, OnlineSource source, const BulkRun& run);

// The pause that really waits.
void bulk_sleep(int ms);

} // namespace selvane
