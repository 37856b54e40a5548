// The tag editor's file panel in the real window, widgets included: loading a
// folder of tagged MP3 files until the list, its colours and the statistics
// are shown, and filter keystrokes typed into the filter box.
//
//   QT_QPA_PLATFORM=offscreen bench_editor_window [FILES] [DIR]
//
// FILES defaults to 10000. With DIR the files of an earlier run into DIR (of
// this program or of bench_file_list --keep) are used again; without it they
// are written into a temporary folder. Each load runs in a fresh window, so
// the tag cache is cold and the page cache warm.

#include "app/app.h"
#include "app/app_state.h"
#include "app/dialogs.h"
#include "../quiet_dialogs.h"
#include "collection.h"
#include "editor/file_panel.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace selvane;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (count <= 0) {
        std::fprintf(stderr, "usage: bench_editor_window [FILES] [DIR]\n");
        return 2;
    }
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QTemporaryDir tmp;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    const auto start_files = Clock::now();
    const QStringList paths = argc > 2 ? bench::kept_files(dir, count) : bench::make_files(dir, count);
    if (paths.size() != count) {
        std::fprintf(stderr, "cannot create the files\n");
        return 1;
    }
    std::printf("files: %d in %s (ready in %.1f s)\n", count, qPrintable(dir), ms_since(start_files) / 1000);

    std::vector<double> loads;
    std::unique_ptr<app::App> window;
    for (int round = 0; round < 3; ++round) {
        auto dialogs = std::make_unique<bench::QuietDialogs>();
        dialogs->folders = {dir};
        window = std::make_unique<app::App>(std::move(dialogs));
        window->resize(1600, 1000);
        window->show();
        window->_select_tab(2);
        QApplication::processEvents();
        const auto start = Clock::now();
        window->file_panel()->_id3_pick_folder_action();
        QApplication::processEvents();
        loads.push_back(ms_since(start));
        if (window->file_panel()->_id3_listbox->count() != count) {
            std::fprintf(stderr, "the list shows %d rows\n", window->file_panel()->_id3_listbox->count());
            return 1;
        }
    }
    std::printf("load (scan, rows with durations, colours, statistics, File Info): median %.0f ms, range %.0f-%.0f ms\n",
                median(loads), *std::min_element(loads.begin(), loads.end()),
                *std::max_element(loads.begin(), loads.end()));

    // Where a load's time goes, with the tag cache warm now: the File Info
    // table alone, and the full rebuild (durations are read again) alone.
    app::AppState& state = window->state();
    auto start = Clock::now();
    state._info_refresh();
    const double info_ms = ms_since(start);
    start = Clock::now();
    state._id3_durations.clear();
    state._id3_apply_filter_sort();
    const double rows_ms = ms_since(start);
    start = Clock::now();
    state._id3_apply_filter_sort();
    const double warm_ms = ms_since(start);
    std::printf("of which, warm tag cache: File Info table %.0f ms; list with durations read anew %.0f ms; "
                "list with durations kept %.0f ms\n",
                info_ms, rows_ms, warm_ms);

    // Typing into the filter box: each keystroke rebuilds the list.
    QLineEdit* filter = window->file_panel()->filter_edit;
    const QStringList typed = {QStringLiteral("h"),    QStringLiteral("ho"),   QStringLiteral("hou"),
                               QStringLiteral("hous"), QStringLiteral("house"), QStringLiteral("hous"),
                               QStringLiteral("hou"),  QStringLiteral("ho"),   QStringLiteral("h"),
                               QString(),              QStringLiteral("в"),    QStringLiteral("во"),
                               QStringLiteral("вол"),  QStringLiteral("во"),   QStringLiteral("в"),
                               QString()};
    std::vector<double> keys;
    for (int round = 0; round < 3; ++round) {
        for (const QString& text : typed) {
            const auto start = Clock::now();
            filter->setText(text);
            keys.push_back(ms_since(start));
            QApplication::processEvents();
        }
    }
    std::printf("filter keystroke (rebuilt rows, colours, statistics): median %.0f ms, range %.0f-%.0f ms over %zu\n",
                median(keys), *std::min_element(keys.begin(), keys.end()), *std::max_element(keys.begin(), keys.end()),
                keys.size());
    return 0;
}
