#pragma once

#include "app/app_context.h"
#include "editor/logic/platform_compare.h"

#include <QDialog>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <vector>

namespace selvane::app {

class Id3Page;

// The collection's analysis tools of the Batch & Export page: tempo and key
// written into every listed file, ReplayGain values written into every
// listed file, and the loudness comparison with the platforms' targets. Each
// runs on the shared job runner (files side by side, the log in list order)
// over a copy of the list taken at its start; the two that write hold the
// write guard for their whole run. Registers the hooks the page's buttons
// call.
class AnalysisTools : public QObject {
    Q_OBJECT
public:
    // `form` is the tag form, whose fields follow the files after "analyse
    // all"; may be null.
    AnalysisTools(AppContext& ctx, Id3Page* form);

    void _id3_analyse_all();
    void _id3_calc_replaygain();
    void _id3_lufs_compare();

private:
    using Group = QList<QPointer<QPushButton>>;

    // A run may start: files are listed, no job uses the shared log, and a
    // writing run gets the write guard.
    bool may_start(bool writes, const QString& owner);
    // At the end of a run: each button of the group enabled while files are
    // listed, writers held back while another writer runs.
    void restore(const Group& group) const;
    // Files this program rewrote: the list's colours and the File Info table
    // show them anew.
    void refresh_written(const QStringList& written) const;
    void _id3_analyse_all_done();
    void _id3_show_lufs_compare(const std::vector<CompareRow>& rows);

    AppContext& ctx_;
    QPointer<Id3Page> form_;
    // The tag form's lookup and fingerprint buttons as they were when
    // "analyse all" began.
    bool lookup_was_enabled_ = false;
    bool fingerprint_was_enabled_ = false;
};

// The comparison window: one row per file, one column per platform.
class LufsCompareDialog : public QDialog {
    Q_OBJECT
public:
    LufsCompareDialog(const std::vector<CompareRow>& rows, QWidget* main_window);

    QTreeWidget* table = nullptr;
    QList<QLabel*> legend;
    QPushButton* close_btn = nullptr;
    // The padding left and right of the table, and the room a heading's
    // text leaves in its section (the theme's 4 px each side, with a margin).
    static constexpr int kPadding = 20;
    static constexpr int kHeadingPadding = 12;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The columns fitted into the table's width, from the designed widths
    // down to their least ones.
    void fit_columns();
    int table_room() const;
    // The heading of one column as its width lets it show.
    void show_heading(int column);

    QList<std::pair<int, int>> widths_;
    QStringList headings_;
};

// The text colour of a row of that tone; none for an unmeasured file.
const char* compare_tone_colour(RowTone tone);

} // namespace selvane::app
