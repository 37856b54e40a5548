#include "editor/logic/tag_form.h"

#include "tags/musical_key.h"
#include "i18n/catalogue.h"
#include "tags/rating_input.h"
#include "tags/value_input.h"
#include "tags/writer_lines.h"
#include "core/file_meta.h"
#include "core/region_journal.h"

namespace selvane {

namespace {

QString shown_value(const QString& value)
{
    return value.isEmpty() ? QStringLiteral("—") : value;
}

} // namespace

FormState form_from(const TagRecord& record, const Cover& cover)
{
    FormState state;
    for (const QString& key : ID3_FIELDS())
        state.fields.insert(key, record.value(key));
    state.cover = cover;
    return state;
}

bool cover_changed(const Cover& stored, const Cover& pending)
{
    return stored != pending;
}

std::vector<DiffRow> diff_rows(const TagRecord& file_record, const FormState& form, const Cover& stored_cover)
{
    std::vector<DiffRow> rows;
    for (const QString& key : ID3_FIELDS()) {
        const QString before = file_record.value(key);
        const QString after = form.fields.value(key);
        if (before != after)
            rows.push_back({key, _(QStringLiteral("fld_") + key), shown_value(before), shown_value(after)});
    }
    if (cover_changed(stored_cover, form.cover)) {
        rows.push_back({QStringLiteral("cover"), _(QStringLiteral("fld_cover")),
                        _(stored_cover ? QStringLiteral("diff_cover_present") : QStringLiteral("diff_cover_none")),
                        _(form.cover ? QStringLiteral("diff_cover_new") : QStringLiteral("diff_cover_removed"))});
    }
    return rows;
}

TagRecord record_to_save(const TagRecord& file_record, const FormState& form)
{
    TagRecord record = file_record;
    for (const QString& key : ID3_FIELDS())
        record.insert(key, form.fields.value(key));
    return record;
}

void UndoStack::push(FormState state)
{
    steps_.push_back(std::move(state));
    while (steps_.size() > UNDO_LIMIT)
        steps_.pop_front();
}

bool UndoStack::pop(FormState& form)
{
    if (steps_.empty())
        return false;
    form = std::move(steps_.back());
    steps_.pop_back();
    return true;
}

std::optional<FormState> TagClipboard::paste(const FormState& current, UndoStack& undo) const
{
    if (!entry_)
        return std::nullopt;
    undo.push(current);
    return entry_;
}

FormState file_state(const QString& path)
{
    return form_from(read_tags(path), read_cover(path));
}

FormState reload_with_edits(const FormState& file_now, const FormState& shown, const FormState& typed)
{
    FormState out = file_now;
    for (const QString& key : ID3_FIELDS()) {
        if (typed.fields.value(key) != shown.fields.value(key))
            out.fields.insert(key, typed.fields.value(key));
    }
    if (cover_changed(shown.cover, typed.cover))
        out.cover = typed.cover;
    return out;
}

SaveOutcome save_form(const QString& path, const FormState& typed, const Cover& stored_cover,
                      const std::function<bool(const std::vector<DiffRow>&)>& confirm)
{
    return save_form(path, typed, form_from(read_tags(path), stored_cover), confirm,
                     [](const std::vector<DiffRow>&) { return ChangedOnDisk::Overwrite; });
}

SaveOutcome save_form(const QString& path, const FormState& typed, const FormState& shown,
                      const std::function<bool(const std::vector<DiffRow>&)>& confirm,
                      const ChangedOnDiskQuestion& changed_on_disk)
{
    // The rating as it will be stored, so "4,0" over a stored "4" is no
    // change, and a value the tag cannot hold is refused before anything is
    // asked or written.
    FormState form = typed;
    const QString rating_key = QStringLiteral("rating");
    const std::optional<QString> rating = parse_rating(form.fields.value(rating_key));
    if (!rating) {
        return {SaveOutcome::Failed,
                QStringLiteral("✗ ") + _(QStringLiteral("id3_rating_invalid"),
                                         {{QStringLiteral("value"), form.fields.value(rating_key).trimmed()}}),
                shown.cover,
                {},
                {},
                {},
                {}};
    }
    form.fields.insert(rating_key, *rating);
    // A date or tempo typed in a form the tag cannot hold is refused here
    // too, and one it can ("17.05.2019", "128,5") is compared and written as
    // stored. Only what the user changed is judged: a date another program
    // wrote as "1990s" stays.
    if (const std::optional<QString> refused = settle_typed_values(form.fields, shown.fields))
        return {SaveOutcome::Failed, QStringLiteral("✗ ") + shown_result_text(*refused), shown.cover, {}, {}, {}, {}};
    const TagRecord on_disk = read_tags(path);
    const FormState file_now = form_from(on_disk, read_cover(path));
    if (file_now != shown) {
        // What the other program changed, as the table shows differences.
        const std::vector<DiffRow> changes = diff_rows(shown.fields, file_now, shown.cover);
        switch (changed_on_disk(changes)) {
        case ChangedOnDisk::Cancel:
            return {SaveOutcome::Cancelled, {}, shown.cover, {}, {}, {}, {}};
        case ChangedOnDisk::Reload:
            return {SaveOutcome::Reloaded, _(QStringLiteral("id3_reloaded_with_edits")), file_now.cover, {}, file_now,
                    reload_with_edits(file_now, shown, typed), {}};
        case ChangedOnDisk::Overwrite:
            break;
        }
    }
    const Cover& stored_cover = file_now.cover;
    const std::vector<DiffRow> rows = diff_rows(on_disk, form, stored_cover);
    if (rows.empty())
        return {SaveOutcome::NoChanges, _(QStringLiteral("id3_save_no_changes")), stored_cover, {}, {}, {}, {}};
    if (!confirm(rows))
        return {SaveOutcome::Cancelled, {}, stored_cover, {}, {}, {}, {}};
    // Laid over the file as it is when written: fields outside the form that
    // another writer changed since (ReplayGain, say) stay. A change of the
    // form's own fields while the table was shown is not written over: the
    // table proposed changes to the file as it was then.
    const TagSaveResult result = update_tags(path, [&](TagRecord& current, Cover& cover) -> std::optional<QString> {
        if (form_from(current, cover) != file_now)
            return ERROR_PREFIX + file_error(path, changed_meanwhile_text());
        current = record_to_save(current, form);
        cover = form.cover;
        return std::nullopt;
    });
    if (!result.saved())
        return {SaveOutcome::Failed, QStringLiteral("✗ ") + shown_message(result), stored_cover, {}, {}, {}, {}};
    SaveOutcome saved{SaveOutcome::Saved, _(QStringLiteral("id3_saved_ok")) + shown_note(result), form.cover, *rating, {}, {}, {}};
    for (const QString& key : {QStringLiteral("date"), QStringLiteral("bpm")})
        saved.written_values.insert(key, form.fields.value(key));
    saved.written_values.insert(rating_key, *rating);
    return saved;
}

QString camelot_label(const QString& key_text)
{
    const std::optional<MusicalKey> key = MusicalKey::parse(key_text);
    return key ? key->to_camelot() : QString();
}

QString star_label(const QString& rating_text)
{
    // The stars of the rating a save would store.
    const std::optional<QString> rating = parse_rating(rating_text);
    if (!rating || rating->isEmpty())
        return {};
    const int n = rating->toInt();
    return QString(n, QChar(0x2605)) + QString(5 - n, QChar(0x2606));
}

QString analysis_status(const QString& bpm, const QString& key)
{
    QStringList parts;
    if (!bpm.isEmpty())
        parts << QStringLiteral("BPM: ") + bpm;
    if (!key.isEmpty())
        parts << _(QStringLiteral("id3_analyse_key"), {{QStringLiteral("val"), key}});
    if (parts.isEmpty())
        return _(QStringLiteral("id3_analyse_failed"));
    return parts.join(QStringLiteral("  ")) + QStringLiteral(" — ") + _(QStringLiteral("id3_analyse_check_save"));
}

} // namespace selvane
