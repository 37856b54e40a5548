// `selvane FILE... | FOLDER...`: the window opens on the ID3 Tags page with
// what the paths stand for loaded, as a file manager or the desktop entry's
// %F hands them over.

#include "gui_support.h"

#include "editor/file_panel.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>

#include <gtest/gtest.h>

namespace selvane {
namespace {

constexpr int kId3Page = 2;

QStringList shown_names(app::App& window)
{
    QStringList names;
    const QListWidget* list = window.file_panel()->_id3_listbox;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// The working folder of the process, restored when the test ends.
struct CurrentDir {
    QString saved = QDir::currentPath();
    ~CurrentDir() { QDir::setCurrent(saved); }
};

} // namespace

TEST(StartPaths, FilesAndAFolderOpenOnTheId3PageLoaded)
{
    const QString dir = test::make_temp_dir(QStringLiteral("start"));
    const QString crate = dir + QStringLiteral("/Crate «Деньги» 🎧");
    ASSERT_TRUE(QDir().mkpath(crate + QStringLiteral("/Deeper")));
    const QString a = test::tagged_mp3(crate, QStringLiteral("b – Ночь.mp3"), {{QStringLiteral("title"), QStringLiteral("Ночь")}});
    const QString b = test::tagged_mp3(crate, QStringLiteral("a 夜 \"Edit\".mp3"), {});
    test::tagged_mp3(crate + QStringLiteral("/Deeper"), QStringLiteral("not loaded.mp3"), {});
    test::write_file(crate + QStringLiteral("/cover.jpg"), "not audio");
    const QString single = test::tagged_mp3(dir, QStringLiteral("Café del Mar: Sunset.mp3"), {});

    struct Case {
        const char* what;
        QStringList args;
        QStringList loaded;
    };
    CurrentDir keep;
    QDir::setCurrent(dir);
    const QList<Case> cases{
        // A folder stands for the audio files directly in it, in path order;
        // a file, given relative to the working folder, for itself.
        {"folder and file", {crate, QStringLiteral("Café del Mar: Sunset.mp3")}, {b, a, single}},
        {"file then folder", {single, crate}, {single, b, a}},
        // A path that does not exist is left out.
        {"missing path", {dir + QStringLiteral("/gone.mp3"), single}, {single}},
    };
    for (const Case& c : cases) {
        test::GuiWindow w = test::make_window();
        ASSERT_NE(w.app->state()._current_tab, kId3Page);
        w.app->_open_paths(c.args);
        EXPECT_EQ(w.app->state()._current_tab, kId3Page) << c.what;
        EXPECT_TRUE(w.app->page(kId3Page)->isVisibleTo(w.app.get())) << c.what;
        EXPECT_TRUE(w.app->_right_panel->isVisibleTo(w.app.get())) << c.what;
        EXPECT_EQ(w.app->state()._id3_list.files(), c.loaded) << c.what;
        // The list shows them: one row each, naming the file.
        const QStringList rows = shown_names(*w.app);
        EXPECT_EQ(rows.size(), c.loaded.size()) << c.what;
        for (const QString& f : c.loaded)
            EXPECT_EQ(rows.filter(QFileInfo(f).fileName()).size(), 1) << c.what << ": " << f.toStdString();
    }
}

TEST(StartPaths, NothingThatExistsStillOpensTheId3PageEmpty)
{
    test::GuiWindow w = test::make_window();
    w.app->_open_paths({test::make_temp_dir(QStringLiteral("start")) + QStringLiteral("/nothing here.mp3")});
    EXPECT_EQ(w.app->state()._current_tab, kId3Page);
    EXPECT_TRUE(w.app->state()._id3_list.files().isEmpty());
}

} // namespace selvane
