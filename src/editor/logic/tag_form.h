#pragma once
// The tag form's logic without its widgets: the form's state, the rows of the
// difference table, the undo stack, the internal tag clipboard and the save.
#include "tags/id3v2.h"
#include "tags/tag_file.h"
#include "tags/tag_record.h"

#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace selvane {

// What the form holds: the fourteen field texts as typed and the pending
// cover. Also the shape of an undo snapshot and of the clipboard entry.
struct FormState {
    TagRecord fields; // exactly the ID3_FIELDS keys
    Cover cover;
    bool operator==(const FormState&) const = default;
};

// The form as filled from a file's record and cover (missing fields empty;
// values beyond the fourteen fields left out).
FormState form_from(const TagRecord& record, const Cover& cover);

// Whether a save would change the cover: one present and the other not, or
// different bytes.
bool cover_changed(const Cover& stored, const Cover& pending);

// One row of the difference table, ready to show: the field's label, the old
// and the new value ("—" for an empty one). `key` is the field key, "cover"
// for the cover row.
struct DiffRow {
    QString key;
    QString label;
    QString before;
    QString after;
};

// The rows for the fields whose text differs in any character (case and
// blanks count), in field order, then the cover row when the cover changed.
std::vector<DiffRow> diff_rows(const TagRecord& file_record, const FormState& form, const Cover& stored_cover);

// The record a save writes: the file's record with the fourteen form fields
// laid over it, so values the form does not show (ReplayGain) survive.
TagRecord record_to_save(const TagRecord& file_record, const FormState& form);

// Snapshots of the form, newest last, at most UNDO_LIMIT (oldest dropped).
class UndoStack {
public:
    static constexpr std::size_t UNDO_LIMIT = 20;
    void push(FormState state);
    // Undo: replaces `form` with the newest snapshot and removes it; false,
    // and `form` untouched, when the stack is empty.
    bool pop(FormState& form);
    bool empty() const { return steps_.empty(); }
    std::size_t size() const { return steps_.size(); }
    void clear() { steps_.clear(); }

private:
    std::deque<FormState> steps_;
};

// The internal tag clipboard: one entry for the whole run, replaced by the
// next copy only.
class TagClipboard {
public:
    void copy(const FormState& state) { entry_ = state; }
    bool has_entry() const { return entry_.has_value(); }
    // Paste: records `current` on `undo` and answers the clipboard's state,
    // which replaces the whole form (empty values and no cover included);
    // none, and nothing recorded, without an entry.
    std::optional<FormState> paste(const FormState& current, UndoStack& undo) const;

private:
    std::optional<FormState> entry_;
};

// How a save ended and the form's status text for it.
struct SaveOutcome {
    enum Kind { NoChanges, Cancelled, Saved, Failed, Reloaded };
    Kind kind = NoChanges;
    QString status;      // empty for Cancelled (the status stays)
    Cover written_cover; // the new stored cover after Saved
    QString written_rating; // the rating as stored after Saved ("4" for "4,0")
    // After Reloaded: the file as it is now, which the form now stands for,
    // and the form to show, the user's edits laid over it.
    FormState file_now;
    FormState reloaded;
    // After Saved: the fields that are stored in a form of their own
    // (rating, date, tempo) as stored ("2019-05-17" for "17.05.2019").
    TagRecord written_values;
};

// What to do with a file that another program changed since the form showed
// it: the rows say what changed (as shown → as on disk now).
enum class ChangedOnDisk { Reload, Overwrite, Cancel };
using ChangedOnDiskQuestion = std::function<ChangedOnDisk(const std::vector<DiffRow>& changes)>;

// The form's fourteen fields and the cover as the file held them.
FormState file_state(const QString& path);

// The form after a reload: the file's values now, with every field and the
// cover that the user changed from what was shown laid over them.
FormState reload_with_edits(const FormState& file_now, const FormState& shown, const FormState& typed);

// The save of the form onto `path`: reads the rating through parse_rating
// (a refused one fails at once with "✗ " and id3_rating_invalid, nothing
// asked or written; an accepted one is compared and written in its canonical
// form) and a changed date or tempo through settle_typed_values (the same:
// "✗ " and the refusal, or the stored form), reads the file's record, forms the difference rows against
// `stored_cover`, asks `confirm` (the difference dialog) and writes through
// save_tags. Saved: id3_saved_ok and the writer's note when it left frames of
// the old tag out; "✗ " and the writer's text on failure.
//
// `shown` is what the form was filled from (the file's fields and cover when
// it was shown, last saved or reloaded). When the file holds anything else
// now, another program changed it behind the form's back, and nothing is
// proposed before `changed_on_disk` answers: Reload gives Reloaded (nothing
// written), Overwrite goes on to the difference table against the file as
// it is now. A change by another program between that table and the write
// refuses the write ("changed by another program meanwhile – nothing
// written").
SaveOutcome save_form(const QString& path, const FormState& typed, const FormState& shown,
                      const std::function<bool(const std::vector<DiffRow>&)>& confirm,
                      const ChangedOnDiskQuestion& changed_on_disk);
// The same for a form filled from the file just now: `stored_cover` is its
// cover, and nothing can have changed behind its back.
SaveOutcome save_form(const QString& path, const FormState& typed, const Cover& stored_cover,
                      const std::function<bool(const std::vector<DiffRow>&)>& confirm);

// The Camelot label for the key field (any notation MusicalKey::parse reads:
// "Am", "A minor", "8A", "1m") and the star label for the rating field (any way parse_rating accepts: " 4", "4,0"); empty for
// anything else.
QString camelot_label(const QString& key_text);
QString star_label(const QString& rating_text);

// The form's status after a single-file analysis: "BPM: 128  Tonart: Am —
// please review and save" with the parts found, or "Analysis failed".
QString analysis_status(const QString& bpm, const QString& key);

} // namespace selvane
