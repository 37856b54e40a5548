// The form's differences, save, undo stack and tag clipboard over real files.

#include "editor/logic/tag_form.h"
#include "i18n/catalogue.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

const TagRecord TRACK{{"title", QString::fromUtf8("Ночной экспресс")},
                      {"artist", QString::fromUtf8("Niño’s \"Crew\"")},
                      {"tracknumber", "3/12"},
                      {"rating", "3"},
                      {"comment", QString::fromUtf8("Peak: 🎧")},
                      {"rg_gain", "-6.20 dB"},
                      {"rg_peak", "0.977"}};

// The difference dialog as a stand-in: remembers the rows, answers `answer`.
struct Dialog {
    bool answer = true;
    std::vector<DiffRow> shown;
    int opened = 0;
    std::function<bool(const std::vector<DiffRow>&)> confirm()
    {
        return [this](const std::vector<DiffRow>& rows) {
            ++opened;
            shown = rows;
            return answer;
        };
    }
};

QStringList keys_of(const std::vector<DiffRow>& rows)
{
    QStringList keys;
    for (const DiffRow& r : rows)
        keys << r.key;
    return keys;
}

} // namespace

TEST(TagFormDiff, EveryCharacterCountsAndTheCoverRowNamesTheChange)
{
    const TagRecord file{{"title", "Intro: Theme"}, {"artist", "DJ"}, {"rating", "3"}, {"rg_gain", "-1 dB"}};
    const QByteArray png = test::png_image();
    struct Case {
        const char* name;
        TagRecord edits;
        Cover stored;
        Cover pending;
        QStringList keys;
    };
    const QList<Case> cases{
        {"unchanged", {}, png, png, {}},
        {"trailing blank", {{"title", "Intro: Theme "}}, {}, {}, {"title"}},
        {"rating 3 with blank", {{"rating", "3 "}}, {}, {}, {"rating"}},
        {"case", {{"artist", "dj"}}, {}, {}, {"artist"}},
        {"field order", {{"comment", "x"}, {"title", "y"}}, {}, {}, {"title", "comment"}},
        {"same cover bytes", {}, png, QByteArray(png), {}},
        {"cover removed", {}, png, {}, {"cover"}},
        {"cover added", {}, {}, png, {"cover"}},
        {"cover replaced", {}, png, test::jpeg_image(), {"cover"}},
    };
    for (const Case& c : cases) {
        FormState form = form_from(file, c.pending);
        for (auto it = c.edits.cbegin(); it != c.edits.cend(); ++it)
            form.fields[it.key()] = it.value();
        EXPECT_EQ(keys_of(diff_rows(file, form, c.stored)), c.keys) << c.name;
    }

    FormState removed = form_from(file, {});
    removed.fields["artist"] = "";
    const auto rows = diff_rows(file, removed, png);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].label, _("fld_artist"));
    EXPECT_EQ(rows[0].before, "DJ");
    EXPECT_EQ(rows[0].after, QString::fromUtf8("—"));
    EXPECT_EQ(rows[1].label, _("fld_cover"));
    EXPECT_EQ(rows[1].before, _("diff_cover_present"));
    EXPECT_EQ(rows[1].after, _("diff_cover_removed"));
    const auto added = diff_rows(file, form_from(file, png), {});
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].before, _("diff_cover_none"));
    EXPECT_EQ(added[0].after, _("diff_cover_new"));
}

TEST(TagFormSave, WritesTheFormOverTheFileKeepingReplayGainAndTheCover)
{
    const QString dir = test::make_temp_dir(QStringLiteral("save"));
    const QString path =
        test::tagged_mp3(dir, QString::fromUtf8("Café del Mar – “Edit”.mp3"), TRACK, test::png_image());
    const Cover stored = read_cover(path);
    FormState form = form_from(read_tags(path), stored);
    Dialog dialog;

    // Nothing changed: no dialog, no write.
    const QByteArray original = test::read_file(path);
    EXPECT_EQ(save_form(path, form, stored, dialog.confirm()).status, _("id3_save_no_changes"));
    EXPECT_EQ(dialog.opened, 0);

    // Cancel writes nothing.
    form.fields["title"] = QStringLiteral("Neu ");
    dialog.answer = false;
    const SaveOutcome cancelled = save_form(path, form, stored, dialog.confirm());
    EXPECT_EQ(cancelled.kind, SaveOutcome::Cancelled);
    EXPECT_EQ(cancelled.status, QString());
    EXPECT_EQ(test::read_file(path), original);

    // Save writes the trimmed title; ReplayGain and the cover survive.
    dialog.answer = true;
    const SaveOutcome saved = save_form(path, form, stored, dialog.confirm());
    EXPECT_EQ(saved.kind, SaveOutcome::Saved);
    EXPECT_EQ(saved.status, _("id3_saved_ok"));
    EXPECT_EQ(keys_of(dialog.shown), QStringList{"title"});
    const TagRecord after = read_tags(path);
    EXPECT_EQ(after.value("title"), QStringLiteral("Neu"));
    for (const char* key : {"artist", "tracknumber", "comment", "rg_gain", "rg_peak"})
        EXPECT_EQ(after.value(key), TRACK.value(key)) << key;
    EXPECT_EQ(read_cover(path), stored);
    EXPECT_EQ(saved.written_cover, stored);

    // Removing the cover: one row, and the file loses it.
    form.fields["title"] = QStringLiteral("Neu");
    form.cover.reset();
    const SaveOutcome removed = save_form(path, form, saved.written_cover, dialog.confirm());
    EXPECT_EQ(keys_of(dialog.shown), QStringList{"cover"});
    EXPECT_EQ(removed.kind, SaveOutcome::Saved);
    EXPECT_EQ(read_cover(path), std::nullopt);
    EXPECT_EQ(read_tags(path).value("rg_peak"), TRACK.value("rg_peak"));
}

TEST(TagFormSave, AFailedWriteNamesTheWritersText)
{
    const QString dir = test::make_temp_dir(QStringLiteral("fail"));
    const QString path = dir + QStringLiteral("/Ёлка.flac");
    test::write_file(path, "fLaC");
    FormState form = form_from({}, {});
    form.fields["title"] = "x";
    Dialog dialog;
    const SaveOutcome outcome = save_form(path, form, {}, dialog.confirm());
    EXPECT_EQ(outcome.kind, SaveOutcome::Failed);
    EXPECT_EQ(outcome.status, QString::fromUtf8("✗ ") + UNSUPPORTED_TEXT);
    EXPECT_EQ(test::read_file(path), QByteArray("fLaC"));
}

TEST(TagFormSave, TheRatingIsComparedAndWrittenAsItWillBeStored)
{
    const QString dir = test::make_temp_dir(QStringLiteral("rating"));
    const QString path = test::tagged_mp3(dir, QString::fromUtf8("Ёлка: «Edit».mp3"), TRACK, test::png_image());
    const Cover stored = read_cover(path);
    const QByteArray original = test::read_file(path);
    Dialog dialog;

    // Refused before anything is asked or written; the title typed beside it
    // is not written either.
    for (const char* typed : {"4.5", " 0 ", "6", "4 stars"}) {
        SCOPED_TRACE(typed);
        FormState form = form_from(TRACK, stored);
        form.fields["title"] = QStringLiteral("Neu");
        form.fields["rating"] = QString::fromUtf8(typed);
        const SaveOutcome refused = save_form(path, form, stored, dialog.confirm());
        EXPECT_EQ(refused.kind, SaveOutcome::Failed);
        EXPECT_EQ(refused.status,
                  QStringLiteral("✗ ") + _("id3_rating_invalid", {{"value", QString::fromUtf8(typed).trimmed()}}));
        EXPECT_EQ(dialog.opened, 0);
        EXPECT_EQ(test::read_file(path), original);
    }

    // "3,0" over a stored "3" is no change.
    FormState form = form_from(TRACK, stored);
    form.fields["rating"] = QStringLiteral("3,0");
    EXPECT_EQ(save_form(path, form, stored, dialog.confirm()).kind, SaveOutcome::NoChanges);

    // "4.0" is offered and written as "4".
    form.fields["rating"] = QStringLiteral(" 4.0");
    const SaveOutcome saved = save_form(path, form, stored, dialog.confirm());
    EXPECT_EQ(saved.kind, SaveOutcome::Saved);
    ASSERT_EQ(dialog.shown.size(), 1u);
    EXPECT_EQ(dialog.shown[0].after, QStringLiteral("4"));
    EXPECT_EQ(saved.written_rating, QStringLiteral("4"));
    EXPECT_EQ(read_tags(path).value("rating"), QStringLiteral("4"));

    // An emptied field removes the rating.
    form.fields["rating"] = QStringLiteral("  ");
    EXPECT_EQ(save_form(path, form, stored, dialog.confirm()).written_rating, QString());
    EXPECT_EQ(read_tags(path).value("rating"), QString());
}

TEST(TagFormSave, TheStatusCarriesWhatTheWriterLeftOut)
{
    const QString path =
        QDir(test::make_temp_dir(QStringLiteral("note"))).filePath(QString::fromUtf8("Ночь – v2.4.mp3"));
    test::put_v24_tag_with_packed_lyrics(path, {{"title", "Alt"}});
    FormState form = form_from(read_tags(path), read_cover(path));
    form.fields["title"] = QStringLiteral("Neu");
    Dialog dialog;
    const SaveOutcome saved = save_form(path, form, read_cover(path), dialog.confirm());
    EXPECT_EQ(saved.kind, SaveOutcome::Saved);
    EXPECT_EQ(saved.status, _("id3_saved_ok") + test::PACKED_LYRICS_NOTE);
    EXPECT_EQ(read_tags(path).value("title"), QStringLiteral("Neu"));

    // The lyrics are gone with that save: the next one has nothing to say.
    form.fields["title"] = QStringLiteral("Neuer");
    EXPECT_EQ(save_form(path, form, read_cover(path), dialog.confirm()).status, _("id3_saved_ok"));
}

TEST(TagFormUndo, KeepsTwentyStepsAndRestoresTheFormWithItsCover)
{
    TagClipboard clipboard;
    UndoStack undo;
    FormState form = form_from(TRACK, test::png_image());
    EXPECT_FALSE(clipboard.paste(form, undo).has_value());
    EXPECT_TRUE(undo.empty());

    const FormState before = form;
    clipboard.copy(form_from({{"title", "Other"}}, {}));
    form = *clipboard.paste(form, undo);
    EXPECT_EQ(form.fields.value("artist"), QString());
    EXPECT_EQ(form.cover, std::nullopt);
    ASSERT_TRUE(undo.pop(form));
    EXPECT_EQ(form, before);
    EXPECT_FALSE(undo.pop(form));
    EXPECT_EQ(form, before);

    // 21 pastes leave 20 steps; the oldest (the original form) is gone.
    for (int i = 0; i < 21; ++i) {
        form.fields["comment"] = QString::number(i);
        form = *clipboard.paste(form, undo);
    }
    EXPECT_EQ(undo.size(), 20u);
    QStringList comments;
    while (undo.pop(form))
        comments << form.fields.value("comment");
    EXPECT_EQ(comments.size(), 20);
    EXPECT_EQ(comments.front(), QStringLiteral("20"));
    EXPECT_EQ(comments.back(), QStringLiteral("1"));
}

TEST(TagFormClipboard, CopyFromAPasteIntoBThenSave)
{
    const QString dir = test::make_temp_dir(QStringLiteral("clip"));
    const QString a = test::tagged_mp3(dir, QString::fromUtf8("A – Niño.mp3"), TRACK, test::jpeg_image());
    const QString b = test::tagged_mp3(dir, QString::fromUtf8("B: Ёлка 🎧.mp3"),
                                       {{"title", "B"}, {"genre", "Techno"}, {"rg_gain", "+2.00 dB"}});
    TagClipboard clipboard;
    clipboard.copy(form_from(read_tags(a), read_cover(a)));

    UndoStack undo;
    const Cover b_stored = read_cover(b);
    const FormState pasted = *clipboard.paste(form_from(read_tags(b), b_stored), undo);
    Dialog dialog;
    ASSERT_EQ(save_form(b, pasted, b_stored, dialog.confirm()).kind, SaveOutcome::Saved);
    EXPECT_EQ(keys_of(dialog.shown),
              (QStringList{"title", "artist", "tracknumber", "genre", "rating", "comment", "cover"}));
    const TagRecord now = read_tags(b);
    for (const char* key : {"title", "artist", "tracknumber", "comment", "rating"})
        EXPECT_EQ(now.value(key), TRACK.value(key)) << key;
    EXPECT_EQ(now.value("genre"), QString());
    EXPECT_EQ(now.value("rg_gain"), QStringLiteral("+2.00 dB"));
    EXPECT_EQ(read_cover(b), std::optional(test::jpeg_image()));
}

TEST(TagFormLabels, CamelotAndStars)
{
    for (const char* a_minor : {" Am ", "am", "8A", "1m", "A minor", "Amin"})
        EXPECT_EQ(camelot_label(a_minor), QStringLiteral("8A")) << a_minor;
    EXPECT_EQ(camelot_label("Cb"), QStringLiteral("1B"));
    EXPECT_EQ(camelot_label("Xm"), QString());
    EXPECT_EQ(star_label(" 4"), QString::fromUtf8("★★★★☆"));
    EXPECT_EQ(star_label("1"), QString::fromUtf8("★☆☆☆☆"));
    // The stars of the rating a save stores.
    EXPECT_EQ(star_label("4,0"), QString::fromUtf8("★★★★☆"));
    EXPECT_EQ(star_label("5.00 "), QString::fromUtf8("★★★★★"));
    for (const char* none : {"0", "6", "4.5", "+3", "", "x"})
        EXPECT_EQ(star_label(none), QString()) << none;
}
