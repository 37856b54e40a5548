#pragma once
// The tag form of a real window working on files of a temporary folder, with
// the difference dialog answered and its rows recorded.
#include "gui_support.h"

#include "app/app_state.h"
#include "editor/diff_dialog.h"
#include "editor/id3_page.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace selvane {

// A window whose tag form works on files of a temporary folder; the list is
// set directly, as the right panel would set it.
struct FormFixture {
    test::GuiWindow w = test::make_window();
    QTemporaryDir dir;
    app::Id3Page& page = *w.app->id3_page();
    app::AppState& state = w.app->state();
    // The rows of each difference dialog shown, as "label|before|after".
    QList<QStringList> dialogs_rows;
    bool confirm = true;

    FormFixture()
    {
        w.dialogs->on_modal = [this](QDialog& d) {
            auto& diff = dynamic_cast<app::DiffDialog&>(d);
            QStringList rows;
            for (qsizetype i = 1; i < diff.cells().size(); ++i) {
                const auto& c = diff.cells()[i];
                rows << c[0]->text() + QLatin1Char('|') + c[1]->text() + QLatin1Char('|') + c[2]->text();
            }
            dialogs_rows << rows;
            if (confirm)
                diff.save_button()->click();
            else
                diff.cancel_button()->click();
        };
    }

    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    void load(const QStringList& files) { test::show_files(state, files); }
    void choose(int row)
    {
        ASSERT_TRUE(state._id3_list.choose_row(row)) << row;
        page._id3_on_select();
    }
    void choose(const QString& file) { choose(int(state._id3_list.shown().indexOf(file))); }
};

} // namespace selvane
