// The Batch & Export page in the real window: its cards and texts, the tool
// buttons with the loaded list and the write guard, the bound fields, and
// the wheel scrolling of the hand-placed content.

#include "gui_support.h"

#include "app/write_guard.h"
#include "editor/file_panel.h"
#include "editor/id3_page.h"
#include "editor/logic/rename_plan.h"
#include "editor/rename_tool.h"
#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"
#include "tabs/batch_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QListWidget>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace selvane {
namespace {

using app::AppState;
using Slot = QPointer<QPushButton> AppState::*;
using Hook = std::function<void()> AppState::*;

// Slot and hook are pointers to members, so the table holds no object of its own. A test applies
// them to the current state with ".*", and the rows stay valid when a window is destroyed and
// another one is built.
struct ToolCase {
    const char* name;
    Slot slot;
    Hook hook;
    // True for tools that the write guard has to hold back. While a writer runs, their buttons
    // must be off and those of the reading tools stay on.
    bool writes;
};

const ToolCase kTools[] = {
    {"tag all", &AppState::_id3_tag_all_btn, &AppState::_id3_tag_all, true},
    {"cover all", &AppState::_id3_cover_all_btn, &AppState::_id3_cover_all, true},
    {"analyse all", &AppState::_id3_analyse_all_btn, &AppState::_id3_analyse_all, true},
    {"replaygain", &AppState::_id3_rg_btn, &AppState::_id3_calc_replaygain, true},
    {"comparison", &AppState::_id3_lufs_compare_btn, &AppState::_id3_lufs_compare, false},
    {"rename", &AppState::_id3_rename_btn, &AppState::_id3_batch_rename, true},
    {"rename undo", &AppState::_id3_rename_undo_btn, &AppState::_id3_batch_rename_undo, true},
    {"set for all", &AppState::_id3_batch_set_btn, &AppState::_id3_batch_set, true},
    {"genre", &AppState::_id3_genre_norm_btn, &AppState::_id3_genre_normalize, true},
    {"auto-sort", &AppState::_id3_auto_sort_btn, &AppState::_id3_auto_sort, true},
    {"camelot", &AppState::_id3_camelot_btn, &AppState::_id3_camelot_wheel, false},
    {"harmonic", &AppState::_id3_harmonic_sort_btn, &AppState::_id3_harmonic_sort, false},
    {"dupes", &AppState::_id3_dupes_btn, &AppState::_id3_find_dupes, false},
};

// The exchange buttons in their order, with the CSV import writing.
const std::pair<Hook, bool> kExchange[] = {
    {&AppState::_id3_csv_export, false},       {&AppState::_id3_csv_import, true},
    {&AppState::_id3_rekordbox_export, false}, {&AppState::_id3_traktor_export, false},
    {&AppState::_id3_serato_export, false},
};

class BatchPageTest : public ::testing::Test {
protected:
    // A fatal failure in here makes gtest skip the test body, so the tests can use the page
    // pointer without checking it for null.
    void SetUp() override
    {
        w = test::make_window_on_page(3);
        page = w.app->batch_page();
        ASSERT_NE(page, nullptr);
        settle();
    }
    // The window goes first, so no live widget sees the language change. The language outlives the
    // window, and without this line the Russian set by the column test would carry over into the
    // next test.
    void TearDown() override
    {
        w.app.reset();
        set_current_lang(QStringLiteral("de"));
    }

    AppState& state() { return w.app->state(); }
    // One pass can post further events, such as a new layout request after a resize, so several
    // passes run before geometry is read.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // A folder of real tagged MP3s loaded through the file panel.
    void load_folder(int count)
    {
        // The names array below limits the count to 0 to 3. With 0 the folder holds no files,
        // which is how tests empty the list again. The artists are numbered, "Artist 0", "Artist
        // 1", so renaming by {artist} gives each file its own name.
        const QString dir = test::make_temp_dir(QStringLiteral("batch"));
        const QString names[] = {QString::fromUtf8("Ночной экспресс – Original Mix.mp3"),
                                 QString::fromUtf8("Café del Mar: \"Niño's Dream\".mp3"),
                                 QString::fromUtf8("東京 Nights 🎧.mp3")};
        for (int i = 0; i < count; ++i)
            test::tagged_mp3(dir, names[i], {{"artist", QStringLiteral("Artist %1").arg(i)}});
        // The answer has to be queued before the action runs, since the action asks for the folder
        // through the dialogs. The wait after it is needed because the list is not complete when
        // the action returns.
        w.dialogs->folder_answers << dir;
        w.app->file_panel()->_id3_pick_folder_action();
        test::settle_load(w.app->state());
    }
    void resize(int width, int height)
    {
        w.app->resize(width, height);
        // A window takes on a new size through events, so the size is waited for first, then
        // settle() lets the layouts inside follow it.
        test::wait_until([&] { return w.app->size() == QSize(width, height); }, 2000);
        settle();
    }
    void wheel(QObject* receiver, int delta)
    {
        // The pixel delta stays empty, so the angle delta alone carries the turn: 120 is one
        // notch, positive is up. sendEvent delivers at once and does not take ownership, so the
        // event can live on the stack and the offset can be read straight after the call.
        QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(receiver, &e);
    }
    // Works out the largest offset from the layout, independently of the page's own arithmetic.
    // The content's height depends on its width because texts wrap, so it is asked for at the
    // clip's width. A content of 900 px in a clip of 700 px gives 200, and a content that fits
    // gives 0.
    int max_offset() const
    {
        const int width = page->clip()->width();
        return std::max(0, page->content()->heightForWidth(width) - page->clip()->height());
    }

    test::GuiWindow w;
    // Points into the window held by w. Once w.app is reset it dangles and has to be fetched again
    // from the new window.
    app::BatchPage* page = nullptr;
};

// The texts of a card's labels and buttons, depth first as they were made.
QStringList texts_of(QWidget* body)
{
    // Widgets that are neither label nor button, such as entries and combo boxes, add nothing to
    // the list. A button text of "Tag all && save" has no mnemonic and is listed as "Tag all &
    // save", the way it appears on screen, while "Tag all & save" itself would be taken for a
    // shortcut and fail the check.
    QStringList texts;
    for (QWidget* child : body->findChildren<QWidget*>()) {
        if (auto* l = qobject_cast<QLabel*>(child))
            texts << l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(child)) {
            // "&" is shown as itself, not taken for a shortcut.
            EXPECT_TRUE(QKeySequence::mnemonic(b->text()).isEmpty()) << b->text().toStdString();
            texts << QString(b->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
        }
    }
    return texts;
}

// Compares each card with a table row holding its place in the grid, its title, its hint and the
// texts in its body. Cards sit in the even grid rows and separating lines in the odd ones. The
// order of the table matters, since cards are matched by index.
TEST_F(BatchPageTest, CardsAndTextsInOrder)
{
    struct Card {
        int row, column, span;
        QString title, hint;
        QStringList controls;
    };
    const QString schema = QStringLiteral("Schema:");
    const QList<Card> expected{
        {0, 0, 1, "Online Tagging", "", {"Tag all & save", "Cover for all without image"}},
        {0, 1, 1, "Analysis", "Detected values are saved as ID3 tags.",
         {"Detect BPM + Key", "Calculate ReplayGain", "Platform Comparison", "Key notation:", "Tempo range:"}},
        {2, 0, 2, "Batch Rename",
         "Tokens: {artist}  {title}  {album}  {albumartist}  {date}  {tracknumber}  {genre}  {bpm}",
         {schema, "Rename", QString::fromUtf8("↩ Undo Rename")}},
        {4, 0, 1, "Batch Set Field", "",
         {"Set for all files", "Normalise Genre",
          QString::fromUtf8("Standardises differing spellings\n(e.g. \"house\" → \"House\")")}},
        {4, 1, 1, "Auto-Sort", "",
         {schema, "Tokens: {genre}  {artist}  {year}  {title}", "Move", "Copy",
          QString::fromUtf8("Choose Folder & Sort …")}},
        {6, 0, 2, "CSV & Export", "", {"Export CSV", "Import CSV", "Rekordbox XML", "Traktor NML", "Serato M3U"}},
        {8, 0, 1, "Harmonic Mix", "", {"Show Camelot Wheel", "Sort Harmonically"}},
        {8, 1, 1, "Duplicates", "Detects duplicate titles by artist + title (case-insensitive).", {"Find Duplicates"}},
    };
    // Fatal, because the loop below indexes cards() by the table's size.
    ASSERT_EQ(page->cards().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const Card& want = expected[i];
        QWidget* card = page->cards()[i];
        SCOPED_TRACE(want.title.toStdString());
        auto* title = card->findChild<QLabel*>(QStringLiteral("batchCardTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), want.title);
        auto* hint = card->findChild<QLabel*>(QStringLiteral("batchCardHint"));
        // A card without a hint may lack the label or leave it empty. Both compare equal to "", as
        // Qt treats a null and an empty string as the same.
        EXPECT_EQ(hint ? hint->text() : QString(), want.hint);
        EXPECT_EQ(texts_of(card->findChild<QWidget*>(QStringLiteral("batchCardBody"))), want.controls);
        // indexOf() gives -1 for a card that is not in the grid, and getItemPosition() then leaves
        // these values alone, so the impossible row -1 makes the comparison fail.
        int row = -1, column = -1, rows = 0, span = 0;
        page->grid()->getItemPosition(page->grid()->indexOf(card), &row, &column, &rows, &span);
        EXPECT_EQ(std::tuple(row, column, span), std::tuple(want.row, want.column, want.span));
    }
    // A line across both columns after every row of cards.
    for (int row : {1, 3, 5, 7, 9}) {
        QLayoutItem* item = page->grid()->itemAtPosition(row, 0);
        ASSERT_NE(item, nullptr) << row;
        // The item must be something other than a card, otherwise a card that slipped into an odd
        // row would pass as a line.
        EXPECT_FALSE(page->cards().contains(item->widget())) << row;
        int r = 0, c = 0, rows = 0, span = 0;
        page->grid()->getItemPosition(page->grid()->indexOf(item->widget()), &r, &c, &rows, &span);
        EXPECT_EQ(span, 2) << row;
    }

    // The field choice shows the window's language and holds the German
    // labels that the setting stores.
    QStringList fields;
    QStringList labels;
    for (int i = 0; i < page->set_field_combo->count(); ++i) {
        fields << page->set_field_combo->itemText(i);
        labels << page->set_field_combo->itemData(i).toString();
    }
    EXPECT_EQ(fields, QStringLiteral("Genre|Album|Album Artist|Year|Artist|Key|Energy|Label|Composer|Comment")
                          .split(QLatin1Char('|')));
    EXPECT_EQ(labels, QString::fromUtf8("Genre|Album|Album-Künstler|Jahr|Künstler|Tonart|Energie|Label|Komponist|"
                                        "Kommentar")
                          .split(QLatin1Char('|')));
    EXPECT_EQ(page->set_field_combo->currentText(), QStringLiteral("Genre"));
    EXPECT_EQ(page->rename_schema_entry->text(), QStringLiteral("{artist} - {title}"));
    EXPECT_EQ(page->sort_schema_entry->text(), QStringLiteral("{genre}/{artist}"));
    EXPECT_TRUE(page->move_radio->isChecked());
}

// Card indices follow the order of the cards: 0 is the left card of the first row, 1, 4 and 7 are
// in the right column, and 2 spans both columns. The lambdas read the page member at each call, so
// they keep working after the window is replaced halfway through.
TEST_F(BatchPageTest, ColumnsShareTheWidthUnlessTheRightOneNeedsMore)
{
    const auto x_of = [&](int card) { return page->cards()[card]->x(); };
    const auto body_of = [&](int card) {
        return page->cards()[card]->findChild<QWidget*>(QStringLiteral("batchCardBody"));
    };
    // Wide: two equal columns; a left card keeps 16 px towards the right
    // one, whose body starts 202 px into its column.
    const int inner = page->content()->width() - 2 * 32;
    EXPECT_NEAR(x_of(1) - x_of(0), inner / 2, 1);
    EXPECT_EQ(page->cards()[0]->width(), page->cards()[1]->width());
    EXPECT_EQ(body_of(0)->width(), page->cards()[0]->width() - 16);
    EXPECT_EQ(body_of(1)->x(), 202);
    EXPECT_EQ(body_of(2)->width(), inner); // across both columns
    // The smallest window: every control of the right column stays whole
    // and in view, in the longer Russian texts too, where the right column's
    // gap gives way.
    resize(1280, 800);
    const auto all_in_view = [&] {
        for (int card : {1, 4, 7}) {
            for (QPushButton* control : body_of(card)->findChildren<QPushButton*>()) {
                // Mapping the point (width, 0) gives the button's right edge in the other widget's
                // coordinates. It is checked against the card, then against the clip, since a card
                // that is itself too wide would hold its buttons and still be cut off by the page.
                EXPECT_LE(control->mapTo(page->cards()[card], QPoint(control->width(), 0)).x(),
                          page->cards()[card]->width())
                    << control->text().toStdString();
                EXPECT_LE(control->mapTo(page->clip(), QPoint(control->width(), 0)).x(), page->clip()->width())
                    << control->text().toStdString();
            }
        }
    };
    all_in_view();
    EXPECT_EQ(body_of(1)->x(), 202);
    // The old window is gone before the language changes, and the new one is built after it so
    // that its texts are Russian. From here until batch_page() is called again, page must not be
    // used.
    w.app.reset();
    set_current_lang(QStringLiteral("ru"));
    w = test::make_window();
    w.app->show();
    w.app->_select_tab(3);
    page = w.app->batch_page();
    resize(1280, 800);
    all_in_view();
    EXPECT_LT(body_of(1)->x(), 202);
    // The gap may shrink below its 202 px to make room for long texts, but it keeps at least 16
    // px.
    EXPECT_GE(body_of(1)->x(), 16);
}

// Runs the same check on an empty list, on three files and on the emptied list again, so buttons
// that were switched on must also go off.
TEST_F(BatchPageTest, ButtonsAndStatusFollowTheLoadedList)
{
    const auto check = [&](bool loaded, const QString& status) {
        for (const ToolCase& t : kTools) {
            // The fatal checks in this lambda leave the lambda, not the test. Here that avoids the
            // null button being dereferenced below.
            ASSERT_TRUE(state().*t.slot) << t.name;
            // Undo follows the rename history, never the list.
            const bool rename_undo = t.slot == &AppState::_id3_rename_undo_btn;
            // A tool this program does not have yet leaves its button off.
            const bool tool = bool(state().*t.hook);
            EXPECT_EQ((state().*t.slot)->isEnabled(), loaded && !rename_undo && tool) << t.name;
            // Buttons in this collection are the ones switched with the list. Undo must stay out
            // of it, or loading files would enable it with nothing to undo.
            EXPECT_EQ(state()._id3_collection_btns.contains(state().*t.slot), !rename_undo && tool) << t.name;
        }
        ASSERT_EQ(page->exchange_btns.size(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(page->exchange_btns[i]->isEnabled(), bool(state().*kExchange[i].first)) << i;
        EXPECT_EQ(page->status_lbl->text(), status);
    };
    const QString none =
        QString::fromUtf8("No files loaded — please use »Choose Folder« or »Choose Files« on the right.");
    check(false, none);
    load_folder(3);
    check(true, QString::fromUtf8("3 file(s) loaded — ready for batch operations."));
    load_folder(0);
    check(false, none);
}

// The Batch page and the ID3 page each have a status label, and a result must reach both of them,
// whichever page holds the button.
TEST_F(BatchPageTest, ToolResultsShowWhereTheirButtonIs)
{
    load_folder(2);
    app::Id3Page& form = *w.app->id3_page();
    // Confirms the rename preview as soon as it opens. The cast is to a reference, so a different
    // dialog throws instead of being confirmed unnoticed.
    w.dialogs->on_modal = [](QDialog& d) { dynamic_cast<app::RenamePreviewDialog&>(d).confirm_button()->click(); };
    state()._id3_rename_schema_var = QStringLiteral("{artist}");
    state()._id3_rename_btn->click();
    const QString renamed = rename_status(2, 0, 1);
    EXPECT_EQ(page->status_lbl->text(), renamed);
    EXPECT_EQ(form.status_lbl->text(), renamed);

    // Nothing left to rename: said on both pages too.
    state()._id3_rename_btn->click();
    EXPECT_EQ(page->status_lbl->text(), _(QStringLiteral("rename_nothing_to_do")));
    EXPECT_EQ(form.status_lbl->text(), _(QStringLiteral("rename_nothing_to_do")));

    // The CSV export reports beside its button as well.
    const QString csv = QDir(test::make_temp_dir(QStringLiteral("Export Ж"))).filePath(QStringLiteral("Sammlung.csv"));
    w.dialogs->save_answers << csv;
    page->exchange_btns[0]->click();
    ASSERT_TRUE(QFileInfo::exists(csv));
    EXPECT_FALSE(page->status_lbl->text().isEmpty());
    EXPECT_NE(page->status_lbl->text(), renamed);
    EXPECT_EQ(page->status_lbl->text(), form.status_lbl->text());

    // A new list says what is loaded again.
    load_folder(3);
    EXPECT_EQ(page->status_lbl->text(), QString::fromUtf8("3 file(s) loaded — ready for batch operations."));
}

// Covers the 13 tools and the 5 exchange buttons, first with empty hooks, then with counting ones.
// The hooks are replaced after the buttons were made, so a button must look its hook up at the
// click and not keep a copy from when it was built.
TEST_F(BatchPageTest, EachButtonStartsItsHook)
{
    load_folder(2);
    state()._id3_rename_undo_btn->setEnabled(true); // as a rename leaves it
    QList<std::pair<QPushButton*, Hook>> buttons;
    for (const ToolCase& t : kTools)
        buttons.append({state().*t.slot, t.hook});
    for (int i = 0; i < 5; ++i)
        buttons.append({page->exchange_btns[i], kExchange[i].first});

    // Without a registered tool a click does nothing (the window's own tools
    // are taken out first, and every button is made clickable).
    for (const auto& [button, hook] : buttons) {
        state().*hook = nullptr;
        // click() on a disabled button does nothing, so without this the clicks below would prove
        // nothing.
        button->setEnabled(true);
    }
    for (const auto& [button, hook] : buttons)
        button->click();
    QMap<QString, int> runs;
    for (const auto& [button, hook] : buttons) {
        const QString name = button->text();
        // The name is captured by value because it ends with this loop pass, while the counter map
        // lives on in the test body.
        state().*hook = [&runs, name] { ++runs[name]; };
    }
    for (const auto& [button, hook] : buttons) {
        button->click();
        EXPECT_EQ(runs.value(button->text()), 1) << button->text().toStdString();
    }
    // Runs are counted by button text, so 18 entries for 18 buttons also show that no two buttons
    // share a text.
    EXPECT_EQ(runs.size(), buttons.size());
}

// Checks both directions: from the widgets into the shared state at once, and from the state back
// into the widgets when the page is shown again.
TEST_F(BatchPageTest, FieldsEditTheSharedValues)
{
    page->rename_schema_entry->setText(QString::fromUtf8("{bpm} – {artist}: “{title}”"));
    page->set_value_entry->setText(QString::fromUtf8("Ёлка 🎄"));
    page->sort_schema_entry->setText(QStringLiteral("{year}/{genre}"));
    // Index 6 is shown as "Energy", but the state must receive the stored German label "Energie".
    page->set_field_combo->setCurrentIndex(6);
    page->copy_radio->click();
    EXPECT_EQ(state()._id3_rename_schema_var, QString::fromUtf8("{bpm} – {artist}: “{title}”"));
    EXPECT_EQ(state()._id3_batch_set_value_var, QString::fromUtf8("Ёлка 🎄"));
    EXPECT_EQ(state()._id3_sort_schema_var, QStringLiteral("{year}/{genre}"));
    EXPECT_EQ(state()._id3_batch_set_field_var, QStringLiteral("Energie"));
    EXPECT_EQ(state()._id3_sort_move_var, QStringLiteral("copy"));
    page->move_radio->click();
    EXPECT_EQ(state()._id3_sort_move_var, QStringLiteral("move"));

    // Values changed elsewhere show when the page is shown again.
    w.app->_select_tab(2);
    state()._id3_rename_schema_var = QStringLiteral("{tracknumber}. {title}");
    state()._id3_batch_set_field_var = QString::fromUtf8("Künstler");
    state()._id3_sort_move_var = QStringLiteral("copy");
    w.app->_select_tab(3);
    EXPECT_EQ(page->rename_schema_entry->text(), QStringLiteral("{tracknumber}. {title}"));
    EXPECT_EQ(page->set_field_combo->currentData().toString(), QString::fromUtf8("Künstler"));
    EXPECT_EQ(page->set_field_combo->currentText(), QStringLiteral("Artist"));
    EXPECT_TRUE(page->copy_radio->isChecked());
}

// Walks the guard through begin and end with a loaded list, with a button its tool had switched
// off, and with an empty list. A button is on when its tool exists, its list condition holds and
// no writer blocks it.
TEST_F(BatchPageTest, WriteGuardHoldsTheWritingButtonsBack)
{
    const auto check = [&](const char* when, bool files, bool busy, QPushButton* off_by_tool = nullptr) {
        SCOPED_TRACE(when);
        for (const ToolCase& t : kTools) {
            QPushButton* b = state().*t.slot;
            // Renaming's undo follows its history (none here), not the list.
            const bool listed = t.slot != &AppState::_id3_rename_undo_btn && files && bool(state().*t.hook);
            // With files loaded and a writer busy, "tag all" is off and "comparison" stays on.
            // When the writer ends, "tag all" comes back unless it is the button passed as
            // off_by_tool.
            EXPECT_EQ(b->isEnabled(), listed && !(busy && t.writes) && b != off_by_tool) << t.name;
        }
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(page->exchange_btns[i]->isEnabled(),
                      bool(state().*kExchange[i].first) && !(busy && kExchange[i].second))
                << i;
    };
    load_folder(2);
    app::WriteGuard& guard = state()._write_guard;
    ASSERT_TRUE(guard.begin(QStringLiteral("save")));
    check("busy", true, true);
    // A rebuild of the list while a writer runs does not let them through.
    w.app->file_panel()->_id3_populate_list();
    check("rebuilt while busy", true, true);
    guard.end();
    check("after", true, false);

    // A tool that disabled its own button before writing restores it itself.
    QPushButton* own = state()._id3_analyse_all_btn;
    // Switched off before begin(), so the guard finds it disabled. end() must bring back just the
    // buttons that the guard itself turned off, not all the writing ones.
    own->setEnabled(false);
    ASSERT_TRUE(guard.begin(QStringLiteral("analyse")));
    guard.end();
    check("tool's own", true, false, own);
    own->setEnabled(true);

    load_folder(0);
    ASSERT_TRUE(guard.begin(QStringLiteral("save")));
    check("busy, no files", false, true);
    guard.end();
    // The end of a writer must not enable the list's buttons while no files are loaded. The CSV
    // import does come back, as it does not depend on the list.
    check("after, no files", false, false);
}

// One notch of 120 moves the content by 20 px, and the content's y is always the negative offset.
// The steps build on each other, so their order matters.
TEST_F(BatchPageTest, WheelScrollsInStepsWithinTheContent)
{
    resize(1280, 800);
    // The steps below reach an offset of 80, so this margin keeps the lower end from cutting them
    // short.
    ASSERT_GT(max_offset(), 200) << "the content must outgrow the smallest window";
    QWidget* inside = page->cards()[3];
    QWidget* list = w.app->file_panel()->_id3_listbox;
    struct Step {
        QObject* receiver;
        int delta;
        int offset; // -1: the largest
    };
    // The first turn goes up from 0 and is held there. Two notches at once give 40 px, from 20 to
    // 60. Half a notch moves nothing yet but is kept, so the second -60 completes the notch and
    // gives 80. The file list scrolls the page too, although it belongs to the file panel.
    const Step steps[] = {
        {inside, 120, 0},  {inside, -120, 20}, {page->content(), -120, 40}, {list, 120, 20},
        {inside, -240, 60}, {inside, -60, 60},  {inside, -60, 80},           {inside, 120, 60},
    };
    for (const Step& s : steps) {
        wheel(s.receiver, s.delta);
        EXPECT_EQ(page->scroll_offset(), s.offset) << s.delta;
        EXPECT_EQ(page->content()->y(), -page->scroll_offset());
    }
    // A turn that reaches the window itself counts once.
    wheel(w.app->windowHandle(), -120);
    EXPECT_EQ(page->scroll_offset(), 80);
    for (int i = 0; i < 100; ++i)
        wheel(inside, -120);
    EXPECT_EQ(page->scroll_offset(), max_offset());
    // QRect::bottom() is the last row inside the rectangle, one less than the edge, hence the + 1.
    EXPECT_EQ(page->content()->geometry().bottom() + 1, page->clip()->height());
    wheel(inside, 120);
    EXPECT_EQ(page->scroll_offset(), max_offset() - 20);
    // Goes back to the lower end, so that the offset kept below is the largest one and the taller
    // window must reduce it.
    wheel(inside, -120);

    // Another page shown: the offset stays.
    const int bottom = page->scroll_offset();
    w.app->_select_tab(2);
    // The same list scrolled the page earlier. With another page in front, neither it nor a button
    // of that page may move the hidden content.
    wheel(list, 120);
    wheel(w.app->id3_page()->save_btn, -120);
    w.app->_select_tab(3);
    settle();
    EXPECT_EQ(page->scroll_offset(), bottom);

    // A taller window pulls the content down: no empty space below it.
    resize(1280, 900);
    EXPECT_EQ(page->scroll_offset(), max_offset());
    EXPECT_LT(page->scroll_offset(), bottom);
    EXPECT_EQ(page->content()->geometry().bottom() + 1, page->clip()->height());

    // The scroll bar beside the content shows where it is and moves it.
    ASSERT_TRUE(page->scroll_bar()->isVisible());
    EXPECT_EQ(page->scroll_bar()->maximum(), max_offset());
    EXPECT_EQ(page->scroll_bar()->value(), page->scroll_offset());
    EXPECT_EQ(page->scroll_bar()->pageStep(), page->clip()->height());
    // Moving the bar must move the content, and the turn after it must continue from 40 to 60, so
    // bar and wheel share one offset.
    page->scroll_bar()->setValue(40);
    EXPECT_EQ(page->scroll_offset(), 40);
    EXPECT_EQ(page->content()->y(), -40);
    wheel(inside, -120);
    EXPECT_EQ(page->scroll_bar()->value(), 60);
    // A turn over the bar scrolls once, as anywhere else on the page.
    wheel(page->scroll_bar(), -120);
    EXPECT_EQ(page->scroll_offset(), 80);

    // Taller than the content: nothing to scroll, no scroll bar.
    resize(1600, 2400);
    ASSERT_EQ(max_offset(), 0);
    EXPECT_EQ(page->scroll_offset(), 0);
    EXPECT_FALSE(page->scroll_bar()->isVisible());
    wheel(inside, -120);
    EXPECT_EQ(page->scroll_offset(), 0);
    EXPECT_EQ(page->content()->y(), 0);
}

} // namespace
} // namespace selvane
