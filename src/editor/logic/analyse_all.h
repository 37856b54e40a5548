#pragma once
// Tempo and key for every listed file, written into the files, and what the
// collection tools that write tags share: the write step that keeps the cover
// and every other field, and the counters of a run.
#include "audio/analysis_prefs.h"
#include "audio/batch_job.h"
#include "tags/tag_record.h"
#include "tags/writer_lines.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace selvane {

// What a run of a writing collection tool did, counted from the files that
// run side by side. The summary lines and the refresh after the run read it
// once every file is done.
class WriteTally {
public:
    // Done counts as written, Failed as an error, Skipped not at all.
    void count(FileOutcome outcome, const QString& path);
    int ok() const { return ok_.load(); }
    int errors() const { return errors_.load(); }
    // The files written, in no particular order.
    QStringList written() const;

private:
    std::atomic<int> ok_{0};
    std::atomic<int> errors_{0};
    mutable QMutex mutex_;
    QStringList written_;
};

// Lays `changes` over the file's own record, reads its cover and writes both
// back, so only the changed fields differ afterwards. The tag writer's
// answer, saved() on success; its message() names what it left out.
TagSaveResult write_fields(const QString& path, const TagRecord& changes);

// Runs one file's step of a collection tool; whatever it throws becomes the
// file's failure line with the message, and the outcome Failed.
FileOutcome with_failure_line(const QString& path, const LogSink& log, const std::function<FileOutcome()>& step);

// Throws the tag writer's message unless it saved; hands the answer on
// otherwise, for the ✓ line's note (with_writer_note).
TagSaveResult require_saved(TagSaveResult answer);

// The tempo and key found for one file; empty texts when there is none.
struct TempoKeyFound {
    QString bpm;
    QString key;
};

// The `bpm` and `key` fields of what was found, the empty ones left out.
TagRecord tempo_key_fields(const TempoKeyFound& found);

// "  ✓ a.mp3  (BPM 128, Tonart Am)\n" with the parts that were found; the
// logged line also carries the writer's note (with_writer_note).
QString analyse_ok_line(const QString& name, const TempoKeyFound& found);

// One file of "analyse all": estimates tempo and key, writes the non-empty
// ones into the file, the tempo folded into the chosen range and the key in
// the chosen notation, and logs one line with them as written. No result:
// the "no result" line, the file untouched, nothing counted. Never throws.
FileOutcome analyse_and_write(const QString& path, const LogSink& log, WriteTally& tally,
                              const AnalysisPrefs& prefs = {});

// The operation for run_file_job, counting into `tally`. The choices are the
// ones the run started with, whatever changes while it runs.
FileOperation analyse_all_operation(std::shared_ptr<WriteTally> tally, AnalysisPrefs prefs = {});

// "\nDone — {ok} analysed" and, with errors, ", {n} error(s)".
QString analyse_all_summary(const WriteTally& tally);

} // namespace selvane
