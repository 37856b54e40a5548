#include "form_fixture.h"
#include "gui_support.h"

#include "app/app_state.h"
#include "editor/cover_view.h"
#include "editor/diff_dialog.h"
#include "editor/file_panel.h"
#include "editor/id3_page.h"
#include "editor/logic/playback.h"
#include "editor/logic/player.h"
#include "editor/logic/portaudio_library.h"
#include "editor/player_row.h"
#include "i18n/catalogue.h"
#include "support/audio_fixtures.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/tempo_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <sndfile.h>

#include <cerrno>

#include <gtest/gtest.h>

namespace selvane {
namespace {

using test::GuiWindow;

QString field_text(app::Id3Page& page, const char* key)
{
    return page._id3_vars.value(QString::fromLatin1(key))->text();
}

void type_into(app::Id3Page& page, const char* key, const QString& text)
{
    page._id3_vars.value(QString::fromLatin1(key))->setText(text);
}

QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, format);
    return bytes;
}

QByteArray picture(int w, int h, Qt::GlobalColor colour, const char* format)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return encoded(image, format);
}

QByteArray text_frame(const char* id, const QByteArray& latin1)
{
    return test::id3_frame(id, QByteArray(1, '\0') + latin1);
}

QByteArray txxx_frame(const QByteArray& description, const QByteArray& value)
{
    return test::id3_frame("TXXX", QByteArray(1, '\0') + description + QByteArray(1, '\0') + value);
}

TEST(TagFormPage, SaveShowsTheDifferencesAndKeepsWhatTheFormDoesNotShow)
{
    FormFixture f;
    // Frames of another program around the managed ones: a private frame,
    // lyrics and the ReplayGain values.
    const QByteArray tag = test::id3_tag(
        3, text_frame("TIT2", "Night Drive") + test::id3_frame("PRIV", QByteArray("com.example\0data", 16)) +
               text_frame("TPE1", "Kai") + txxx_frame("REPLAYGAIN_TRACK_GAIN", "-6.20 dB") +
               test::id3_frame("USLT", QByteArray("\0eng\0", 5) + "la la") +
               txxx_frame("REPLAYGAIN_TRACK_PEAK", "0.981") + text_frame("TBPM", "3"));
    const QString file = f.path(QString::fromUtf8("Café del Mar – Niño’s \"Edit\": 01.mp3"));
    write_bytes(file, tag + test::mp3_audio());
    f.load({file});
    f.choose(0);
    EXPECT_EQ(field_text(f.page, "title"), QStringLiteral("Night Drive"));
    EXPECT_TRUE(f.page.save_btn->isEnabled());

    // A trailing blank counts as a change of a text; Cancel writes nothing.
    // A tempo is compared as it would be stored: "3 " is the file's 3.
    type_into(f.page, "title", QStringLiteral("Night Drive "));
    type_into(f.page, "bpm", QStringLiteral("3 "));
    const QByteArray before = file_bytes(file);
    f.confirm = false;
    f.page.save_btn->click();
    ASSERT_EQ(f.dialogs_rows.size(), 1);
    EXPECT_EQ(f.dialogs_rows[0], (QStringList{_(QStringLiteral("fld_title")) + QStringLiteral("|Night Drive|Night Drive ")}));
    EXPECT_EQ(file_bytes(file), before);
    EXPECT_EQ(field_text(f.page, "title"), QStringLiteral("Night Drive "));
    EXPECT_TRUE(f.page.status_lbl->text().isEmpty());

    // Save writes the trimmed values; everything else stays.
    type_into(f.page, "album", QString::fromUtf8("Ночной экспресс"));
    f.confirm = true;
    f.page.save_btn->click();
    ASSERT_EQ(f.dialogs_rows.size(), 2);
    EXPECT_EQ(f.dialogs_rows[1].size(), 2);
    EXPECT_EQ(f.dialogs_rows[1][1], _(QStringLiteral("fld_album")) + QString::fromUtf8("|—|Ночной экспресс"));
    EXPECT_EQ(f.page.status_lbl->text(), _(QStringLiteral("id3_saved_ok")));
    const TagRecord saved = read_tags(file);
    EXPECT_EQ(saved.value(QStringLiteral("title")), QStringLiteral("Night Drive"));
    EXPECT_EQ(saved.value(QStringLiteral("album")), QString::fromUtf8("Ночной экспресс"));
    EXPECT_EQ(saved.value(QStringLiteral("rg_gain")), QStringLiteral("-6.20 dB"));
    EXPECT_EQ(saved.value(QStringLiteral("rg_peak")), QStringLiteral("0.981"));
    QStringList ids;
    for (const test::TagLibFrame& fr : test::taglib_frames(file).frames)
        ids << QString::fromLatin1(fr.id);
    EXPECT_TRUE(ids.contains(QStringLiteral("PRIV"))) << ids.join(' ').toStdString();
    EXPECT_TRUE(ids.contains(QStringLiteral("USLT"))) << ids.join(' ').toStdString();

    // The title still holds its blank, so saving again offers it again;
    // the tempo shows as stored; a form equal to the file is no change.
    EXPECT_EQ(field_text(f.page, "bpm"), QStringLiteral("3"));
    type_into(f.page, "title", QStringLiteral("Night Drive"));
    type_into(f.page, "bpm", QStringLiteral("3"));
    f.page.save_btn->click();
    EXPECT_EQ(f.dialogs_rows.size(), 2);
    EXPECT_EQ(f.page.status_lbl->text(), _(QStringLiteral("id3_save_no_changes")));
}

TEST(TagFormPage, CoverChangesAppearAsOneRowAndAreWritten)
{
    const QByteArray jpeg = picture(300, 300, Qt::darkGreen, "JPEG");
    const QByteArray png = picture(64, 48, Qt::yellow, "PNG");
    struct Case {
        const char* name;
        bool has_cover;
        QByteArray pick; // empty: Remove
        QString row;     // empty: no change
    };
    const QString cover = _(QStringLiteral("fld_cover"));
    const QList<Case> cases = {
        {"new picture", true, png, cover + "|" + _("diff_cover_present") + "|" + _("diff_cover_new")},
        {"first picture", false, png, cover + "|" + _("diff_cover_none") + "|" + _("diff_cover_new")},
        {"removed", true, {}, cover + "|" + _("diff_cover_present") + "|" + _("diff_cover_removed")},
        {"same bytes again", true, jpeg, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFixture f;
        const QString file = test::tagged_mp3(f.dir.path(), QString::fromUtf8("東京 Nights 🎧🔥.mp3"),
                                              {{QStringLiteral("title"), QStringLiteral("T")}},
                                              c.has_cover ? Cover(jpeg) : Cover());
        f.load({file});
        f.choose(0);
        EXPECT_EQ(f.page.cover->shown_text().isEmpty(), c.has_cover);
        if (c.pick.isEmpty()) {
            f.page.cover_remove_btn->click();
        } else {
            const QString image = f.path(QStringLiteral("cover art.png"));
            write_bytes(image, c.pick);
            f.w.dialogs->files_answers.enqueue({image});
            f.page.cover_pick_btn->click();
            EXPECT_TRUE(f.page.cover->shown_text().isEmpty());
        }
        f.page.save_btn->click();
        if (c.row.isEmpty()) {
            EXPECT_TRUE(f.dialogs_rows.isEmpty());
            EXPECT_EQ(f.page.status_lbl->text(), _(QStringLiteral("id3_save_no_changes")));
            continue;
        }
        ASSERT_EQ(f.dialogs_rows.size(), 1);
        EXPECT_EQ(f.dialogs_rows[0], QStringList{c.row});
        EXPECT_EQ(read_cover(file), c.pick.isEmpty() ? Cover() : Cover(c.pick));
        // The stored cover follows the written one: no change any more.
        f.page.save_btn->click();
        EXPECT_EQ(f.page.status_lbl->text(), _(QStringLiteral("id3_save_no_changes")));
    }
}

TEST(TagFormPage, CoverBoxShowsThumbnailsTextAndUndecodableBytes)
{
    FormFixture f;
    app::CoverView& box = *f.page.cover;
    f.page._id3_show_cover(std::nullopt);
    EXPECT_EQ(box.shown_text(), _(QStringLiteral("id3_cover_no_cover_nl")));
    EXPECT_EQ(box.photo().size(), QSize(128, 128));

    // A wide picture is shrunk to 128 wide and centred on the dark canvas.
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    f.page._id3_show_cover(encoded(wide, "PNG"));
    const QImage shown = box.photo().toImage();
    ASSERT_EQ(shown.size(), QSize(128, 128));
    EXPECT_EQ(QColor(shown.pixel(64, 10)), QColor(0x22, 0x22, 0x22));  // above the picture (top 46 rows)
    EXPECT_EQ(QColor(shown.pixel(64, 64)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(64, 120)), QColor(0x22, 0x22, 0x22));
    // A small picture is never enlarged.
    QImage small(20, 10, QImage::Format_RGB32);
    small.fill(Qt::blue);
    EXPECT_EQ(app::lanczos_fit(small, 128, 128).size(), QSize(20, 10));
    EXPECT_EQ(app::lanczos_fit(wide, 128, 128).size(), QSize(128, 32));

    // Undecodable bytes: text only, and they stay the pending cover.
    f.page._id3_show_cover(QByteArray("not an image"));
    EXPECT_EQ(box.shown_text(), _(QStringLiteral("id3_cover_invalid")));
    EXPECT_EQ(box.pending(), Cover(QByteArray("not an image")));

    // A cover file that cannot be read leaves the pending cover and says why.
    f.w.dialogs->files_answers.enqueue({f.path(QStringLiteral("gone.jpg"))});
    f.page.cover_pick_btn->click();
    EXPECT_TRUE(f.page.status_lbl->text().startsWith(QStringLiteral("✗ "))) << f.page.status_lbl->text().toStdString();
    EXPECT_TRUE(f.page.status_lbl->text().contains(QStringLiteral("gone.jpg")));
    EXPECT_EQ(box.pending(), Cover(QByteArray("not an image")));
}

TEST(TagFormPage, PasteUndoAndCopyBetweenFiles)
{
    FormFixture f;
    const QByteArray jpeg = picture(32, 32, Qt::cyan, "JPEG");
    const QString a = test::tagged_mp3(f.dir.path(), QStringLiteral("a.mp3"),
                                       {{QStringLiteral("title"), QStringLiteral("Alpha")},
                                        {QStringLiteral("artist"), QString::fromUtf8("Añil")},
                                        {QStringLiteral("tracknumber"), QStringLiteral("7")}},
                                       jpeg);
    const QString b = test::tagged_mp3(f.dir.path(), QString::fromUtf8("b – Ночь.mp3"),
                                       {{QStringLiteral("title"), QStringLiteral("Beta")},
                                        {QStringLiteral("genre"), QStringLiteral("Techno")}});
    f.load({a, b});
    f.choose(0);
    EXPECT_FALSE(f.page.paste_btn->isEnabled());
    f.page.copy_btn->click();
    EXPECT_EQ(f.page.status_lbl->text(), _(QStringLiteral("id3_copy_done")));

    f.choose(1);
    EXPECT_TRUE(f.page.paste_btn->isEnabled());
    EXPECT_FALSE(f.page.undo_btn->isEnabled());
    const FormState before_paste = f.page.form_state();
    f.page.paste_btn->click();
    EXPECT_EQ(field_text(f.page, "title"), QStringLiteral("Alpha"));
    EXPECT_EQ(field_text(f.page, "genre"), QString()); // empty in the clipboard, so emptied
    EXPECT_EQ(f.page.cover->pending(), Cover(jpeg));
    f.page.undo_btn->click();
    EXPECT_EQ(f.page.form_state(), before_paste);
    EXPECT_EQ(f.page.status_lbl->text(), _(QStringLiteral("id3_undo_done")));
    EXPECT_FALSE(f.page.undo_btn->isEnabled());

    // Twenty steps at most.
    for (int i = 0; i < 21; ++i)
        f.page.paste_btn->click();
    EXPECT_EQ(f.page.undo_stack().size(), 20u);
    int steps = 0;
    while (f.page.undo_btn->isEnabled()) {
        f.page.undo_btn->click();
        ++steps;
    }
    EXPECT_EQ(steps, 20);

    // Copy A, paste into B, save: B carries A's tags and cover.
    f.page.paste_btn->click();
    f.page.save_btn->click();
    const TagRecord saved = read_tags(b);
    EXPECT_EQ(saved.value(QStringLiteral("title")), QStringLiteral("Alpha"));
    EXPECT_EQ(saved.value(QStringLiteral("artist")), QString::fromUtf8("Añil"));
    EXPECT_EQ(saved.value(QStringLiteral("tracknumber")), QStringLiteral("7"));
    EXPECT_EQ(read_cover(b), Cover(jpeg));
    // Saving neither pushes nor clears; choosing a file does.
    EXPECT_TRUE(f.page.undo_btn->isEnabled());
    f.choose(1);
    EXPECT_FALSE(f.page.undo_btn->isEnabled());
}

TEST(TagFormPage, ClearingEmptiesTheFormButKeepsTheClipboard)
{
    FormFixture f;
    const QString a = test::tagged_mp3(f.dir.path(), QStringLiteral("a.mp3"),
                                       {{QStringLiteral("title"), QStringLiteral("Alpha")},
                                        {QStringLiteral("key"), QStringLiteral("Am")},
                                        {QStringLiteral("rating"), QStringLiteral("4")}});
    f.load({a});
    f.choose(0);
    EXPECT_EQ(f.page.camelot_lbl->text(), QStringLiteral("8A"));
    EXPECT_EQ(f.page.stars_lbl->text(), QString::fromUtf8("★★★★☆"));
    f.page.copy_btn->click();
    f.page._id3_clear_editor();
    EXPECT_FALSE(f.state._id3_list.current());
    EXPECT_TRUE(field_text(f.page, "title").isEmpty());
    EXPECT_TRUE(f.page.camelot_lbl->text().isEmpty());
    EXPECT_TRUE(f.page.stars_lbl->text().isEmpty());
    for (QPushButton* b : {f.page.save_btn, f.page.analyse_btn, f.page.undo_btn, f.page.copy_btn, f.page.paste_btn,
                           f.page.lookup_btn, f.page.fingerprint_btn, f.page.from_fn_btn})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    f.page._id3_save(); // no current file: nothing happens
    EXPECT_TRUE(f.page.status_lbl->text().isEmpty());
    f.choose(0);
    EXPECT_TRUE(f.page.paste_btn->isEnabled());
}

TEST(TagFormPage, FailedSaveOnAFullDiskNamesTheCauseAndKeepsTheFile)
{
    test::SmallDisk disk(256);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason().toStdString();
    FormFixture f;
    const QString file = test::tagged_mp3(disk.path(), QString::fromUtf8("Café – full.mp3"),
                                          {{QStringLiteral("title"), QStringLiteral("Small")}});
    // Fill the rest of the disk.
    QFile filler(QDir(disk.path()).filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    const QByteArray before = file_bytes(file);
    f.load({file});
    f.choose(0);
    f.page._id3_show_cover(QByteArray(200 * 1024, 'c'));
    f.page.save_btn->click();
    const QString status = f.page.status_lbl->text();
    EXPECT_TRUE(status.startsWith(QStringLiteral("✗ Fehler: "))) << status.toStdString();
    // The words Qt has for a full disk, in the interface language.
    EXPECT_TRUE(status.endsWith(qt_error_string(ENOSPC))) << status.toStdString();
    EXPECT_EQ(file_bytes(file), before);
    // The stored cover did not change, so the cover still counts as changed.
    EXPECT_EQ(f.page.stored_cover(), Cover());
}

QString write_drums(const QString& path)
{
    test::DrumTrack track;
    track.seconds = 12.0;
    const std::vector<float> frames = test::drum_frames(track);
    SF_INFO info{};
    info.samplerate = track.rate;
    info.channels = track.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    EXPECT_NE(sf, nullptr);
    sf_writef_float(sf, frames.data(), sf_count_t(frames.size() / track.channels));
    sf_close(sf);
    return path;
}

TEST(TagFormPage, AnalysisFillsTheShownFileAndIsDroppedForAnother)
{
    FormFixture f;
    const QString drums = write_drums(f.path(QString::fromUtf8("Kick – 128 «Tool».wav")));
    const QString other = write_drums(f.path(QStringLiteral("other.wav")));
    f.load({drums, other});

    f.choose(0);
    f.page.analyse_btn->click();
    EXPECT_FALSE(f.page.analyse_btn->isEnabled());
    EXPECT_FALSE(f.page.save_btn->isEnabled());
    EXPECT_EQ(f.page.status_lbl->text(), _(QStringLiteral("id3_analysing")));
    ASSERT_TRUE(test::wait_until([&] { return f.page.analyse_btn->isEnabled(); }));
    EXPECT_EQ(field_text(f.page, "bpm"), QStringLiteral("128"));
    EXPECT_FALSE(field_text(f.page, "key").isEmpty());
    EXPECT_EQ(f.page.status_lbl->text(), analysis_status(QStringLiteral("128"), field_text(f.page, "key")));
    // Undoable: the form before the analysis comes back.
    f.page.undo_btn->click();
    EXPECT_TRUE(field_text(f.page, "bpm").isEmpty());

    // Another file chosen while the worker runs: its result is not applied.
    f.page.analyse_btn->click();
    f.choose(1);
    ASSERT_TRUE(test::wait_until([] { return app::Id3Page::live_analyses() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(field_text(f.page, "bpm").isEmpty());
    EXPECT_TRUE(f.page.status_lbl->text().isEmpty());
    EXPECT_TRUE(f.page.analyse_btn->isEnabled());
}

TEST(TagFormPage, PlayerRowWithoutPortAudioShowsTheNotice)
{
    set_playback_library(nullptr);
    FormFixture f;
    ASSERT_NE(f.page.player_row->notice(), nullptr);
    EXPECT_EQ(f.page.player_row->notice()->text(), _(QStringLiteral("id3_player_not_available")));
    EXPECT_EQ(f.page.player_row->play_button(), nullptr);
    // Choosing a file still works without playback.
    const QString a = test::tagged_mp3(f.dir.path(), QStringLiteral("a.mp3"), {{QStringLiteral("title"), "A"}});
    f.load({a});
    f.choose(0);
    EXPECT_EQ(field_text(f.page, "title"), QStringLiteral("A"));
}

TEST(TagFormPage, PlayerRowFollowsTheChosenFile)
{
    const auto library = PortAudioLibrary::load();
    if (!library->available())
        GTEST_SKIP() << "PortAudio cannot be loaded: " << library->reason().toStdString();
    set_playback_library(library);
    FormFixture f;
    set_playback_library(nullptr);
    app::PlayerRow& row = *f.page.player_row;
    ASSERT_NE(row.play_button(), nullptr);
    EXPECT_FALSE(row.play_button()->isEnabled());
    EXPECT_TRUE(row.stop_button()->isEnabled());

    const QString wav = f.path(QString::fromUtf8("Ночь – mono.wav"));
    test::write_sound(wav, test::sine(1.5, 0.3, 44100, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const QString broken = f.path(QStringLiteral("broken.wav"));
    write_bytes(broken, QByteArray("RIFF....WAVEjunk"));
    f.load({wav, broken});

    f.choose(wav);
    ASSERT_TRUE(test::wait_until([&] { return row.play_button()->isEnabled(); }));
    EXPECT_EQ(f.page.player().path(), wav);
    EXPECT_EQ(row.play_button()->text(), _(QStringLiteral("player_play")));

    // An unreadable file keeps Play disabled; a quick second choice wins.
    f.choose(broken);
    f.choose(wav);
    f.choose(broken);
    ASSERT_TRUE(test::wait_until([&] { return f.page.player().state() == PreviewPlayer::State::Empty; }));
    EXPECT_FALSE(row.play_button()->isEnabled());
    f.choose(wav);
    ASSERT_TRUE(test::wait_until([&] { return row.play_button()->isEnabled(); }));
    // Clearing the form stops and disables Play.
    f.page._id3_clear_editor();
    EXPECT_FALSE(row.play_button()->isEnabled());
    EXPECT_TRUE(row.position_label()->text().isEmpty());
}

} // namespace
} // namespace selvane

namespace selvane {
namespace {

// The whole way a DJ goes: load a folder in the right panel, click a file,
// edit, move on with the keys, save, and see the list follow.
TEST(TagEditorWorkflow, PanelAndFormTogether)
{
    FormFixture f;
    app::FilePanel& panel = *f.w.app->file_panel();
    const QString a = test::tagged_mp3(f.dir.path(), QStringLiteral("A side.mp3"),
                                       {{QStringLiteral("title"), QStringLiteral("One")},
                                        {QStringLiteral("artist"), QStringLiteral("Kai")}});
    const QString b = test::tagged_mp3(f.dir.path(), QString::fromUtf8("B – Ночь.mp3"),
                                       {{QStringLiteral("title"), QStringLiteral("Two")}});
    f.w.dialogs->folder_answers.enqueue(f.dir.path());
    panel._id3_pick_folder_action();
    test::settle_load(f.state);
    ASSERT_EQ(panel._id3_listbox->count(), 2);
    EXPECT_FALSE(f.page.save_btn->isEnabled());

    panel._id3_listbox->setCurrentRow(1); // as a click does
    EXPECT_EQ(f.state._id3_list.current(), std::optional<QString>(b));
    EXPECT_EQ(field_text(f.page, "title"), QStringLiteral("Two"));

    // Up on the first row reloads it and drops unsaved edits.
    panel._id3_listbox->setCurrentRow(0);
    type_into(f.page, "title", QStringLiteral("edited"));
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(panel._id3_listbox, &up);
    EXPECT_EQ(field_text(f.page, "title"), QStringLiteral("One"));

    // Saving the artist onto B turns its row from partial to complete.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(panel._id3_listbox, &down);
    EXPECT_EQ(f.state._id3_list.current(), std::optional<QString>(b));
    EXPECT_EQ(panel._id3_listbox->item(1)->foreground().color(), QColor(row_colour_name(RowColour::Partial)));
    type_into(f.page, "artist", QStringLiteral("Mara"));
    f.page.save_btn->click();
    EXPECT_EQ(f.page.status_lbl->text(), _(QStringLiteral("id3_saved_ok")));
    EXPECT_EQ(panel._id3_listbox->item(1)->foreground().color(), QColor(row_colour_name(RowColour::Complete)));

    // A new load clears the form.
    f.w.dialogs->folder_answers.enqueue(f.dir.path());
    panel._id3_pick_folder_action();
    EXPECT_FALSE(f.state._id3_list.current());
    EXPECT_TRUE(field_text(f.page, "title").isEmpty());
    EXPECT_FALSE(f.page.save_btn->isEnabled());
}

} // namespace
} // namespace selvane

namespace selvane {
namespace {

TEST(TagFormPage, AnotherWriterHoldsTheSaveBack)
{
    FormFixture f;
    const QString a = test::tagged_mp3(f.dir.path(), QStringLiteral("a.mp3"), {{QStringLiteral("title"), "A"}});
    f.load({a});
    f.choose(0);
    ASSERT_TRUE(f.page.save_btn->isEnabled());
    app::WriteGuard& guard = f.state._write_guard;
    ASSERT_TRUE(guard.begin(QStringLiteral("a collection tool")));
    EXPECT_FALSE(f.page.save_btn->isEnabled());
    EXPECT_FALSE(guard.begin(QStringLiteral("another")));
    // Even a save started another way writes nothing meanwhile.
    const QByteArray before = file_bytes(a);
    type_into(f.page, "title", QStringLiteral("B"));
    f.page._id3_save();
    EXPECT_TRUE(f.dialogs_rows.isEmpty());
    EXPECT_EQ(file_bytes(a), before);
    guard.end();
    EXPECT_TRUE(f.page.save_btn->isEnabled());
    f.page.save_btn->click();
    EXPECT_EQ(read_tags(a).value(QStringLiteral("title")), QStringLiteral("B"));
    EXPECT_FALSE(guard.busy());
}

} // namespace
} // namespace selvane

namespace selvane {
namespace {

TEST(TagFormPage, SaveShowsTheStoredRatingAndWhatTheWriterLeftOut)
{
    FormFixture f;
    const QString file = f.path(QString::fromUtf8("Ночь – v2.4.mp3"));
    test::put_v24_tag_with_packed_lyrics(file, {{QStringLiteral("title"), QStringLiteral("Night")}});
    f.load({file});
    f.choose(0);

    // A rating the tag cannot hold: no question, nothing written.
    const QByteArray before = file_bytes(file);
    type_into(f.page, "rating", QStringLiteral("4.5"));
    EXPECT_EQ(f.page.stars_lbl->text(), QString());
    f.page.save_btn->click();
    EXPECT_TRUE(f.dialogs_rows.isEmpty());
    EXPECT_EQ(f.page.status_lbl->text(), QStringLiteral("✗ ") + _(QStringLiteral("id3_rating_invalid"),
                                                                  {{QStringLiteral("value"), QStringLiteral("4.5")}}));
    EXPECT_EQ(file_bytes(file), before);

    // "4,0" shows four stars, is offered and stored as "4", and the field
    // then shows what is stored; the status carries the writer's note.
    type_into(f.page, "rating", QStringLiteral("4,0"));
    EXPECT_EQ(f.page.stars_lbl->text(), QString::fromUtf8("★★★★☆"));
    f.page.save_btn->click();
    ASSERT_EQ(f.dialogs_rows.size(), 1);
    EXPECT_EQ(f.dialogs_rows[0], QStringList{_(QStringLiteral("fld_rating")) + QString::fromUtf8("|—|4")});
    EXPECT_EQ(f.page.status_lbl->text(), _(QStringLiteral("id3_saved_ok")) + test::PACKED_LYRICS_NOTE);
    EXPECT_EQ(field_text(f.page, "rating"), QStringLiteral("4"));
    EXPECT_EQ(read_tags(file).value(QStringLiteral("rating")), QStringLiteral("4"));
    EXPECT_EQ(read_tags(file).value(QStringLiteral("title")), QStringLiteral("Night"));
}

} // namespace
} // namespace selvane
