/*
 * Drives the file panel of a whole main window and checks what a load, a filter text, a sort
 * choice, a key or a click leaves behind. The load helpers queue an answer for the scripted
 * dialogs, call the panel's action and wait until no file is left unread. After that the tests
 * compare three views of the same data: files() in load order, shown() after filter and sort, and
 * the rows of the list widget. Several tests also change the shared state directly and look
 * whether the widgets follow.
 */
#include "gui_support.h"

#include "app/theme.h"
#include "editor/file_panel.h"
#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace selvane {
namespace {

using app::FilePanel;

// googletest builds a new fixture object for every test, so no loaded list, filter or sort choice
// carries over from one test to the next.
class FilePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language goes first, so that texts set while the window is built are already the
        // English ones compared below.
        set_current_lang(QStringLiteral("en"));
        w = test::make_window();
        panel = w.app->file_panel();
        dir = test::make_temp_dir(QStringLiteral("panel"));
    }
    // The language is not part of the window, so it would stay English for tests that follow in
    // the same process.
    void TearDown() override { set_current_lang(QStringLiteral("de")); }

    app::AppState& state() { return w.app->state(); }
    QListWidget* list() { return panel->_id3_listbox; }

    QString mp3(const QString& name, const TagRecord& record = {}, const QString& in = {})
    {
        // An empty `in` means the test's own folder.
        return test::tagged_mp3(in.isEmpty() ? dir : in, name, record);
    }
    // A file that no reader takes for audio.
    QString junk(const QString& name, const QString& in = {})
    {
        const QString path = QDir(in.isEmpty() ? dir : in).filePath(name);
        test::write_file(path, "not audio");
        return path;
    }
    void load_folder(const QString& folder)
    {
        // The answer has to be queued before the action runs, since the action asks the dialogs
        // during its call. An action called with nothing queued acts as a cancelled chooser.
        w.dialogs->folder_answers << folder;
        panel->_id3_pick_folder_action();
        settle();
    }
    void load_files(const QStringList& files)
    {
        w.dialogs->files_answers << files;
        panel->_id3_pick_files_action();
        settle();
    }
    // The files a load found new or changed are read on a worker; the list
    // is whole once they are.
    void settle() { ASSERT_TRUE(test::wait_until([&] { return state()._id3_unread == 0; })); }
    // Takes the order from the shared list and drops the folders, so expectations can be plain
    // names. rows() reads the widget instead and tells whether that was rebuilt too.
    QStringList shown_names()
    {
        QStringList names;
        for (const QString& p : state()._id3_list.shown())
            names << QFileInfo(p).fileName();
        return names;
    }
    QStringList rows()
    {
        QStringList texts;
        for (int i = 0; i < list()->count(); ++i)
            texts << list()->item(i)->text();
        return texts;
    }
    // QColor::name() gives lower-case hex, so "#cc2200" becomes "#CC2200" to match the literals.
    QString row_colour(int row) { return list()->item(row)->foreground().color().name().toUpper(); }
    // Reads the selection and not the current row, as the two can differ in a QListWidget. -1
    // means that nothing is selected, for instance because the filter hides the file.
    int selected_row()
    {
        const QList<QListWidgetItem*> s = list()->selectedItems();
        return s.isEmpty() ? -1 : list()->row(s.first());
    }
    static QString label_colour(QLabel* l)
    {
        // Style sheet colours reach the palette when the widget is polished, which otherwise waits
        // for its first show. Without this a label not yet shown could give its default colour.
        l->ensurePolished();
        return l->palette().color(l->foregroundRole()).name().toUpper();
    }
    // Sends the key straight to the list, so the window needs no focus. The result is what the
    // list's event handling returned, true when it took the key.
    bool key(Qt::Key k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        return QApplication::sendEvent(list(), &e);
    }
    void click_row(int row)
    {
        // Item views take the mouse on their viewport, and visualItemRect() is in viewport
        // coordinates. The row must be laid out and in view, so callers show the window first.
        const QPoint at = list()->visualItemRect(list()->item(row)).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The buttons argument is the state after the event: the left button is down in the
            // press and already up in the release.
            QMouseEvent e(type, at, list()->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(list()->viewport(), &e);
        }
    }

    test::GuiWindow w;
    // Points into the window held by `w` and is valid only as long as that window.
    FilePanel* panel = nullptr;
    QString dir;
};

TEST_F(FilePanelTest, FolderScanTakesBothExtensionCasesOfTheFolderItselfInCodePointOrder)
{
    for (const char* name : {"a.mp3", "B.MP3", "c.Mp3", ".hidden.mp3", "🔥 Fire 'Edit'.mp3"})
        mp3(QString::fromUtf8(name));
    // The content is no audio, yet this file is expected in the list, because the scan goes by the
    // extension. WAV is taken, aif and txt are not, and of .mp3, .MP3 and .Mp3 the mixed spelling
    // is left out.
    junk(QStringLiteral("Кино - Группа крови.WAV"));
    junk(QStringLiteral("d.aif"));
    junk(QStringLiteral("notes.txt"));
    QDir(dir).mkdir(QStringLiteral("sub"));
    mp3(QStringLiteral("e.mp3"), {}, dir + QStringLiteral("/sub"));
    // The complete copy a killed rewrite left, and a name from an old
    // Windows stick that is not UTF-8: neither is listed, the second is named.
    mp3(QStringLiteral(".a.copy-Ab12Cd.mp3"));
    // The bytes are joined by hand because a name held in a QString would be encoded properly.
    // 0xE9 opens a three-byte UTF-8 sequence, but a dot follows, so the name cannot be decoded.
    const QByteArray latin1_name = QFile::encodeName(dir) + "/Caf\xe9.mp3";
    const int fd = ::open(latin1_name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    // Some file systems refuse such names. The test then stops here and not at the log check
    // further down, where the cause would be hard to see.
    ASSERT_GE(fd, 0);
    ::close(fd);

    EXPECT_EQ(panel->src_lbl->text(), QStringLiteral("No files selected yet"));
    // The label colour tells three states apart: MUTED before the first load, TEXT with files
    // loaded, ACCENT when a load found nothing.
    EXPECT_EQ(label_colour(panel->src_lbl), QString::fromLatin1(app::MUTED));
    load_folder(dir);
    EXPECT_EQ(w.dialogs->choosers.at(0).title, QStringLiteral("Choose Folder with Audio Files"));
    // Code point order of the first characters: "." is U+002E, "B" U+0042, "a" U+0061, "К" U+041A
    // and the flame U+1F525.
    QStringList expected;
    for (const char* name : {".hidden.mp3", "B.MP3", "a.mp3", "Кино - Группа крови.WAV", "🔥 Fire 'Edit'.mp3"})
        expected << QDir(dir).filePath(QString::fromUtf8(name));
    EXPECT_EQ(state()._id3_list.files(), expected);
    // Name ↑ ignores case, so a.mp3 comes before B.MP3 in the rows.
    EXPECT_EQ(shown_names(), (QStringList{QStringLiteral(".hidden.mp3"), QStringLiteral("a.mp3"),
                                          QStringLiteral("B.MP3"), QStringLiteral("Кино - Группа крови.WAV"),
                                          QStringLiteral("🔥 Fire 'Edit'.mp3")}));
    EXPECT_EQ(panel->src_lbl->text(), QStringLiteral("5 file(s)  —  %1").arg(QDir::toNativeSeparators(dir)));
    EXPECT_EQ(label_colour(panel->src_lbl), QString::fromLatin1(app::TEXT));
    EXPECT_TRUE(w.app->output().log_text().contains(QStringLiteral("Caf")) &&
                w.app->output().log_text().contains(QStringLiteral("name is not valid UTF-8")))
        << w.app->output().log_text().toStdString();

    // Cancelling the chooser keeps what is loaded.
    panel->_id3_pick_folder_action();
    EXPECT_EQ(state()._id3_list.files(), expected);

    // Unlike a cancelled chooser, a folder without audio does replace the list, by an empty one.
    load_folder(test::make_temp_dir(QStringLiteral("empty")));
    EXPECT_TRUE(state()._id3_list.files().isEmpty());
    EXPECT_EQ(list()->count(), 0);
    EXPECT_EQ(panel->src_lbl->text(), QStringLiteral("No audio files found."));
    EXPECT_EQ(label_colour(panel->src_lbl), QString::fromLatin1(app::ACCENT));
}

// The two equal names lie in different folders, so only the load order can separate them. `second`
// stays before `first` in both directions; simply reversing the ascending result would swap them.
TEST_F(FilePanelTest, ChosenFilesKeepTheChooserOrderAndSameNamesTieInBothNameSorts)
{
    const QString other = test::make_temp_dir(QStringLiteral("other"));
    const QString second = mp3(QStringLiteral("Intro «Live».mp3"), {}, other);
    const QString first = mp3(QStringLiteral("Intro «Live».mp3"));
    const QString outro = mp3(QStringLiteral("Outro.mp3"));
    load_files({second, first, outro});

    ASSERT_EQ(w.dialogs->choosers.size(), 1);
    const test::ScriptedDialogs::Chooser& c = w.dialogs->choosers.at(0);
    EXPECT_EQ(c.title, QStringLiteral("Choose Audio Files"));
    // Asserted and not just expected, since the lines below index both filters.
    ASSERT_EQ(c.filters.size(), 2);
    EXPECT_EQ(c.filters[0].name, QStringLiteral("Audio Files"));
    EXPECT_EQ(c.filters[0].patterns, QStringLiteral("*.mp3 *.wav *.flac *.ogg *.m4a *.aac *.wma *.aiff *.opus"));
    EXPECT_EQ(c.filters[1].name, QStringLiteral("All Files"));
    EXPECT_EQ(c.filters[1].patterns, QStringLiteral("*.*"));

    EXPECT_EQ(state()._id3_list.files(), (QStringList{second, first, outro}));
    EXPECT_EQ(state()._id3_list.shown(), (QStringList{second, first, outro}));
    panel->sort_combo->setCurrentIndex(static_cast<int>(SortOption::NameDesc));
    EXPECT_EQ(state()._id3_list.shown(), (QStringList{outro, second, first}));
    // Files from one folder put its path in the label, files from several put the number of
    // folders there.
    EXPECT_EQ(panel->src_lbl->text(), QStringLiteral("3 file(s)  —  2 different folders"));
    EXPECT_EQ(label_colour(panel->src_lbl), QString::fromLatin1(app::TEXT));

    // Choosing nothing keeps what is loaded.
    panel->_id3_pick_files_action();
    EXPECT_EQ(state()._id3_list.files(), (QStringList{second, first, outro}));
}

TEST_F(FilePanelTest, FilterMatchesNamesAndEveryTagValueAtEachKeystroke)
{
    mp3(QStringLiteral("House Anthem.mp3"), {{QStringLiteral("title"), QStringLiteral("Anthem")}});
    mp3(QStringLiteral("track01.MP3"), {{QStringLiteral("genre"), QStringLiteral("Deep House")}});
    mp3(QStringLiteral("Zvezda.mp3"), {{QStringLiteral("artist"), QStringLiteral("КИНО")}});
    // Has a name but no readable tags: it appears under the empty filter and must match none of
    // the other texts.
    junk(QStringLiteral("Sunrise.flac"));
    load_folder(dir);

    // "house" finds House Anthem.mp3 by its name and track01.MP3 by its genre "Deep House". "кино"
    // finds the artist "КИНО", so case is ignored outside ASCII as well.
    const struct {
        const char* filter;
        QStringList names;
    } cases[] = {
        {"", {QStringLiteral("House Anthem.mp3"), QStringLiteral("Sunrise.flac"), QStringLiteral("track01.MP3"),
              QStringLiteral("Zvezda.mp3")}},
        {"mp3", {QStringLiteral("House Anthem.mp3"), QStringLiteral("track01.MP3"), QStringLiteral("Zvezda.mp3")}},
        {"house", {QStringLiteral("House Anthem.mp3"), QStringLiteral("track01.MP3")}},
        // The blank is part of the query: only the name goes on after "house".
        {"house ", {QStringLiteral("House Anthem.mp3")}},
        {"кино", {QStringLiteral("Zvezda.mp3")}},
        {"nowhere", {}},
    };
    for (const auto& c : cases) {
        // setText() emits textChanged at once and the list is filtered within that call, so no
        // settle() is needed before the checks.
        panel->filter_edit->setText(QString::fromUtf8(c.filter));
        EXPECT_EQ(shown_names(), c.names) << c.filter;
        EXPECT_EQ(list()->count(), c.names.size()) << c.filter;
    }

    // The filter stays through a new load.
    panel->filter_edit->setText(QStringLiteral("house"));
    load_folder(dir);
    EXPECT_EQ(shown_names(), (QStringList{QStringLiteral("House Anthem.mp3"), QStringLiteral("track01.MP3")}));
}

TEST_F(FilePanelTest, EverySortFamilyIsStableAndDescendingKeepsTiesInLoadOrder)
{
    // The values are positional: the n-th goes under the n-th key, so a list may hold at most
    // eleven. An empty string keeps the place of a field without content.
    const auto rec = [](std::initializer_list<const char*> v) {
        static const char* keys[] = {"title", "artist", "album", "date",   "tracknumber", "genre",
                                     "bpm",   "key",    "energy", "rating", "comment"};
        TagRecord r;
        int i = 0;
        for (const char* value : v)
            r.insert(QString::fromLatin1(keys[i++]), QString::fromUtf8(value));
        return r;
    };
    // U, a, Z, F in load order.
    load_files({
        mp3(QStringLiteral("Ünnep.mp3"),
            rec({"Zeta", "Кино", "b", "2005-03-01", "3/12", "Techno", "128", "8A", "7", "2", "Peak"})),
        mp3(QStringLiteral("ábc.mp3"), rec({"alpha", "", "", "1999", "2", "", "", "11B", "", "5", ""})),
        mp3(QStringLiteral("Zed.mp3"), rec({"", "Bonobo", "A", "2005", "", "ambient", "abc", "", "10", "", "chill"})),
        mp3(QStringLiteral("🔥 Fire.mp3"),
            rec({"Omega", "Ásgeir", "c", "", "10", "Deep House", " 95 ", "1A", "3", "1", "Zzz"})),
    });
    const QString U = QStringLiteral("Ünnep.mp3"), a = QStringLiteral("ábc.mp3"), Z = QStringLiteral("Zed.mp3"),
                  F = QStringLiteral("🔥 Fire.mp3");
    // Names are compared without case and by code point, not by the alphabet of a language: "zed"
    // comes before "ábc" and that before "ünnep". Text fields put empty values first, so the keys
    // run "", "11B", "1A", "8A". Number fields compare as numbers, so energy 10 comes after 7.
    // Camelot leaves the load order as it is.
    const struct {
        SortOption option;
        QStringList names;
    } cases[] = {
        {SortOption::NameAsc, {Z, a, U, F}},
        {SortOption::NameDesc, {F, U, a, Z}},
        {SortOption::Title, {Z, a, F, U}},
        {SortOption::Artist, {a, Z, F, U}},
        {SortOption::Album, {a, Z, U, F}},
        {SortOption::YearAsc, {F, a, Z, U}},
        // Text order: 2005-03-01 before 2005 before 1999.
        {SortOption::YearDesc, {U, Z, a, F}},
        // "3/12" and the missing number both count as 0.
        {SortOption::TrackAsc, {U, Z, a, F}},
        {SortOption::TrackDesc, {F, a, U, Z}},
        {SortOption::Genre, {a, Z, F, U}},
        // Empty and "abc" count as 0 and keep their load order; " 95 " is 95.
        {SortOption::BpmAsc, {a, Z, F, U}},
        {SortOption::BpmDesc, {U, F, a, Z}},
        {SortOption::Key, {Z, a, F, U}},
        {SortOption::EnergyAsc, {a, F, U, Z}},
        {SortOption::RatingDesc, {a, U, F, Z}},
        {SortOption::Comment, {a, Z, U, F}},
        {SortOption::Camelot, {U, a, Z, F}},
    };
    for (const auto& c : cases) {
        // The enum value serves as the index, so the combo box must list its entries in the order
        // of SortOption.
        panel->sort_combo->setCurrentIndex(static_cast<int>(c.option));
        EXPECT_EQ(shown_names(), c.names) << panel->sort_combo->currentText().toStdString();
        EXPECT_EQ(rows().size(), c.names.size());
        EXPECT_EQ(state()._id3_sort_var, panel->sort_combo->currentText());
    }

    // A tool that sets the order through the shared state finds the combo box following.
    state()._id3_list.set_sort(SortOption::BpmDesc);
    // This call brings the combo box, the sort text and the rows in line with an order that was
    // set on the list.
    state()._id3_apply_filter_sort();
    EXPECT_EQ(panel->sort_combo->currentText(), QStringLiteral("BPM ↓"));
    EXPECT_EQ(state()._id3_sort_var, QStringLiteral("BPM ↓"));
    EXPECT_EQ(shown_names(), (QStringList{U, F, a, Z}));
}

TEST_F(FilePanelTest, RowsShowNameDurationAndTagColour)
{
    const QString path = QDir(dir).filePath(QStringLiteral("Long Mix – Teil 2.mp3"));
    test::write_file(path, test::mp3_audio(2500));
    ASSERT_EQ(write_tags(path, {{QStringLiteral("title"), QStringLiteral("T")}, {QStringLiteral("artist"), QStringLiteral("A")}}, {}),
              SAVED_TEXT);
    mp3(QStringLiteral("Only Title.mp3"), {{QStringLiteral("title"), QStringLiteral("T")}});
    mp3(QStringLiteral("Only Artist.mp3"), {{QStringLiteral("artist"), QStringLiteral(" A ")}});
    mp3(QStringLiteral("Blank Title.mp3"), {{QStringLiteral("title"), QStringLiteral("   ")}});
    junk(QStringLiteral("broken.mp3"));
    load_folder(dir);

    // The colour depends on title and artist with blanks trimmed: both present gives black, one
    // gives ACCENT, none gives #CC2200. " A " counts as an artist, a title of three blanks as
    // missing. broken.mp3 has no readable audio, so it shows no duration either.
    const struct {
        QString text;
        QString colour;
    } expected[] = {
        {QStringLiteral("  Blank Title.mp3  [0:00]"), QStringLiteral("#CC2200")},
        {QStringLiteral("  broken.mp3"), QStringLiteral("#CC2200")},
        {QStringLiteral("  Long Mix – Teil 2.mp3  [1:05]"), QStringLiteral("#000000")},
        {QStringLiteral("  Only Artist.mp3  [0:00]"), QString::fromLatin1(app::ACCENT)},
        {QStringLiteral("  Only Title.mp3  [0:00]"), QString::fromLatin1(app::ACCENT)},
    };
    // Asserted because the loop uses the row number as an index into expected.
    ASSERT_EQ(list()->count(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < list()->count(); ++i) {
        EXPECT_EQ(list()->item(i)->text(), expected[i].text);
        EXPECT_EQ(row_colour(i), expected[i].colour) << expected[i].text.toStdString();
    }

    // Durations are kept until the next full rebuild.
    test::write_file(path, test::mp3_audio());
    state()._id3_apply_filter_sort();
    EXPECT_EQ(list()->item(2)->text(), QStringLiteral("  Long Mix – Teil 2.mp3  [1:05]"));
    // A full rebuild lists the file at once as the library index held it,
    // and a new one without a colour that says its tags are missing, the
    // statistics saying what is still being read; then both as they are.
    const QString added = mp3(QStringLiteral("Neu – Ёж.mp3"), {{QStringLiteral("title"), QStringLiteral("T")},
                                                               {QStringLiteral("artist"), QStringLiteral("A")}});
    // "Neu" sorts between "Long" and "Only", so the added file takes row 3 and the rewritten one
    // keeps row 2.
    state()._id3_list.replace(state()._id3_list.files() + QStringList{added});
    state()._id3_populate_list();
    EXPECT_EQ(list()->item(2)->text(), QStringLiteral("  Long Mix – Teil 2.mp3  [1:05]"));
    EXPECT_EQ(list()->item(3)->text(), QStringLiteral("  Neu – Ёж.mp3"));
    EXPECT_EQ(row_colour(3), QString::fromLatin1(app::MUTED).toUpper());
    // Two of the six files have to be read, the rewritten one and the added one; the other four
    // are unchanged since the last load.
    EXPECT_EQ(panel->stats_lbl->text(), _(QStringLiteral("stats_reading"), {{QStringLiteral("n"), 6}, {QStringLiteral("changed"), 2}}));
    settle();
    EXPECT_EQ(list()->item(2)->text(), QStringLiteral("  Long Mix – Teil 2.mp3  [0:00]"));
    EXPECT_EQ(list()->item(3)->text(), QStringLiteral("  Neu – Ёж.mp3  [0:00]"));
    EXPECT_EQ(row_colour(3), QStringLiteral("#000000"));
    // Once everything is read, the label has to agree with statistics worked out afresh from the
    // files.
    EXPECT_EQ(panel->stats_lbl->text(), stats_text(state()._id3_list.files(), read_tags));
}

TEST_F(FilePanelTest, RebuildCountsAllLoadedFilesAndReadiesTheOtherPages)
{
    // The button starts disabled, so finding it enabled later is the work of the load. The window
    // is its parent and deletes it.
    auto* tool = new QPushButton(w.app.get());
    tool->setEnabled(false);
    state()._id3_collection_btns << tool;
    int cleared = 0, info = 0;
    state()._id3_clear_editor = [&] { ++cleared; };
    state()._info_refresh = [&] { ++info; };

    // These records have neither title nor artist, yet the first case counts as complete: the
    // statistics ask for BPM, key and genre, the row colours for title and artist.
    const auto full = [](const char* genre) {
        return TagRecord{{QStringLiteral("bpm"), QStringLiteral("124")},
                         {QStringLiteral("key"), QStringLiteral("8A")},
                         {QStringLiteral("genre"), QString::fromUtf8(genre)}};
    };
    // In the second case one track has no BPM, and the genres "" and " " both count as missing,
    // which makes 2 without Genre. All three have a key, so the text has no part for it.
    const struct {
        QList<TagRecord> records;
        QString stats;
    } cases[] = {
        {{full("Techno"), full("Ambient"), full("Trap")}, QStringLiteral("3 track(s)  —  All required fields filled ✓")},
        {{TagRecord{{QStringLiteral("key"), QStringLiteral("1A")}, {QStringLiteral("genre"), QStringLiteral("Dub")}},
          full(""), full(" ")},
         QStringLiteral("3 track(s)  —  1 without BPM  ·  2 without Genre")},
    };
    int loads = 0;
    for (const auto& c : cases) {
        const QString folder = test::make_temp_dir(QStringLiteral("stats"));
        for (int i = 0; i < c.records.size(); ++i)
            mp3(QStringLiteral("Track %1 – Ärger.mp3").arg(i), c.records[i], folder);
        load_folder(folder);
        ++loads;
        EXPECT_EQ(panel->stats_lbl->text(), c.stats);
        // Counted over the loaded list, not the shown rows.
        panel->filter_edit->setText(QStringLiteral("track 0"));
        EXPECT_EQ(list()->count(), 1);
        EXPECT_EQ(panel->stats_lbl->text(), c.stats);
        // The filter survives a load, so without this the next case would start with a filtered
        // list.
        panel->filter_edit->clear();
        EXPECT_EQ(state()._batch_status_var, QStringLiteral("3 file(s) loaded — ready for batch operations."));
        EXPECT_TRUE(tool->isEnabled());
        EXPECT_EQ(cleared, loads);
        // When the list is shown, and again once its new files are read.
        EXPECT_EQ(info, 2 * loads);
    }

    load_folder(test::make_temp_dir(QStringLiteral("empty")));
    EXPECT_EQ(panel->stats_lbl->text(), QString());
    EXPECT_FALSE(tool->isEnabled());
    EXPECT_EQ(state()._batch_status_var,
              QStringLiteral("No files loaded — please use »Choose Folder« or »Choose Files« on the right."));
    // An empty folder leaves nothing to read, so it adds one refresh and not two: 2 * 2 + 1 = 5.
    EXPECT_EQ(info, 2 * loads + 1);
}

TEST_F(FilePanelTest, UpAndDownClampAndLoadTheRowIntoTheForm)
{
    for (const char* name : {"Alpha.mp3", "Beta.mp3", "Gamma 'γ'.mp3"})
        mp3(QString::fromUtf8(name));
    QStringList loaded;
    state()._id3_on_select = [&] { loaded << QFileInfo(state()._id3_list.current().value_or(QString())).fileName(); };

    load_folder(test::make_temp_dir(QStringLiteral("empty")));
    // On an empty list the key is still taken, but the form is not loaded.
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(loaded.isEmpty());

    load_folder(dir);
    // With three rows the steps end on 1, 2, 2, 1, 0, 0: at either end the row stays where it is
    // and does not wrap round.
    const struct {
        Qt::Key key;
        int row;
    } steps[] = {
        // Nothing selected: one row on from the active row.
        {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2},
        {Qt::Key_Up, 1},   {Qt::Key_Up, 0},   {Qt::Key_Up, 0},
    };
    QStringList expected;
    for (const auto& s : steps) {
        EXPECT_TRUE(key(s.key));
        EXPECT_EQ(selected_row(), s.row);
        EXPECT_EQ(list()->currentRow(), s.row);
        expected << shown_names().at(s.row);
    }
    // Every key loads the form, also where the row stays.
    EXPECT_EQ(loaded, expected);
}

TEST_F(FilePanelTest, CurrentFileSurvivesFilteringWithoutReloadingTheForm)
{
    for (const char* name : {"Alpha.mp3", "Beta.mp3", "Gamma 'γ'.mp3"})
        mp3(QString::fromUtf8(name));
    int selects = 0;
    state()._id3_on_select = [&] { ++selects; };
    load_folder(dir);
    // click_row() needs real row positions, so the tab is selected, the window shown and the
    // pending layout events handled before the first click.
    w.app->_select_tab(2);
    w.app->show();
    QApplication::processEvents();

    click_row(2);
    EXPECT_EQ(selects, 1);
    const QString gamma = state()._id3_list.shown().at(2);
    EXPECT_EQ(state()._id3_list.current(), gamma);

    panel->filter_edit->setText(QStringLiteral("beta"));
    // The current file is kept in the list and not in the selection: the row of gamma is gone, yet
    // gamma stays current. Clearing the filter selects row 2 again, and this must not call
    // _id3_on_select, which would load the form a second time.
    EXPECT_EQ(selected_row(), -1);
    EXPECT_EQ(state()._id3_list.current(), gamma);
    panel->filter_edit->clear();
    EXPECT_EQ(selected_row(), 2);
    EXPECT_EQ(selects, 1);

    // A full rebuild leaves the row highlighted but nothing current; a click
    // on it chooses it.
    state()._id3_populate_list();
    EXPECT_FALSE(state()._id3_list.current().has_value());
    click_row(2);
    EXPECT_EQ(state()._id3_list.current(), gamma);
    // The row was already selected, so Qt reports no selection change; the count of 2 shows that
    // the click acts by itself.
    EXPECT_EQ(selects, 2);
    click_row(0);
    EXPECT_EQ(state()._id3_list.current(), state()._id3_list.shown().at(0));
    EXPECT_EQ(selects, 3);
}

TEST_F(FilePanelTest, RebuildsShowWhatAnotherProgramWroteMeanwhile)
{
    const QString track = mp3(QStringLiteral("Été – Ночь.mp3"),
                              {{QStringLiteral("title"), QStringLiteral("Été")},
                               {QStringLiteral("artist"), QStringLiteral("Ночь")},
                               {QStringLiteral("genre"), QStringLiteral("Techno")}});
    mp3(QStringLiteral("Ωmega.mp3"), {{QStringLiteral("genre"), QStringLiteral("House")}});
    load_folder(dir);
    ASSERT_EQ(shown_names().at(0), QStringLiteral("Été – Ночь.mp3"));
    EXPECT_EQ(row_colour(0), QStringLiteral("#000000"));

    // The saved record replaces the old one: giving only the title removes artist and genre too.
    // Row 0 goes from black to ACCENT, and one file is without a genre, as the other still has
    // "House".
    ASSERT_TRUE(save_tags(track, {{QStringLiteral("title"), QStringLiteral("Été")}}, {}).saved());
    state()._id3_colorize_list();
    EXPECT_EQ(row_colour(0), QString::fromLatin1(app::ACCENT));
    state()._id3_update_stats();
    EXPECT_EQ(panel->stats_lbl->text(), QStringLiteral("2 track(s)  —  2 without BPM  ·  2 without Key  ·  1 without Genre"));

    // Now the genre alone is left, so title and artist are both missing and the row turns #CC2200.
    // "deep" occurs only in the new genre, so the filter has to work on freshly read tags.
    ASSERT_TRUE(save_tags(track, {{QStringLiteral("genre"), QStringLiteral("Deep House")}}, {}).saved());
    state()._id3_list.set_filter(QStringLiteral("deep"));
    state()._id3_apply_filter_sort();
    EXPECT_EQ(panel->filter_edit->text(), QStringLiteral("deep"));
    EXPECT_EQ(shown_names(), QStringList{QStringLiteral("Été – Ночь.mp3")});
    EXPECT_EQ(row_colour(0), QStringLiteral("#CC2200"));
}

} // namespace
} // namespace selvane

namespace selvane {
namespace {

// Files read after the list was shown update it where the user scrolled to
// meanwhile, and a newer load's list is not replaced by an older load's
// reads.
TEST_F(FilePanelTest, ReadFilesUpdateTheListWhereTheUserLeftIt)
{
    // 120 rows are meant to exceed the height of the list. The numbers are padded to three digits,
    // so name order equals index order and files[100] sits in row 100.
    QStringList files;
    for (int i = 0; i < 120; ++i)
        files << mp3(QStringLiteral("Track %1 – Ночь.mp3").arg(i, 3, 10, QLatin1Char('0')),
                     {{QStringLiteral("title"), QStringLiteral("T")}, {QStringLiteral("artist"), QStringLiteral("A")}});
    load_folder(dir);
    w.app->_select_tab(2);
    w.app->show();
    QApplication::processEvents();

    // Another program retitles a file far down; the folder is loaded again
    // and the user scrolls down before the worker is done.
    ASSERT_EQ(write_tags(files[100], {{QStringLiteral("artist"), QStringLiteral("A")}}, {}), SAVED_TEXT);
    state()._id3_populate_list();
    // Only files[100] was changed, so one file of the 120 is read again. Its title is gone, which
    // turns row 100 to ACCENT once the read arrives.
    ASSERT_EQ(state()._id3_unread, 1);
    QScrollBar* bar = list()->verticalScrollBar();
    // Without a scroll range the position would be 0 before and after, and comparing it would
    // prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    settle();
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(row_colour(100), QString::fromLatin1(app::ACCENT));

    // A load replaced before its reads come back: the newer list stays.
    ASSERT_EQ(write_tags(files[5], {{QStringLiteral("artist"), QStringLiteral("A")}}, {}), SAVED_TEXT);
    // No settle() follows here, as the next load has to start while the read of files[5] is still
    // open. A late result must not bring rows of the first folder back.
    state()._id3_populate_list();
    const QString other = test::make_temp_dir(QStringLiteral("other"));
    mp3(QStringLiteral("Solo.mp3"), {}, other);
    load_folder(other);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("  Solo.mp3  [0:00]")});
}

} // namespace
} // namespace selvane
