#include "app/app.h"
#include "app/job_runner.h"
#include "app/startup_probe.h"
#include "app/update_check.h"
#include "audio/analysis_prefs.h"
#include "audio/tools.h"
#include "audio/tools_process.h"
#include "core/app_info.h"
#include "core/atomic_file.h"
#include "editor/file_panel.h"
#include "editor/id3_page.h"
#include "editor/logic/playback.h"
#include "i18n/language.h"
#include "index/index_refresh.h"
#include "services/credentials.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The help that `selvane --help` prints and the manual page is made from;
// English, as the command line tool's.
const char* const kHelp =
    "Usage: selvane [FILE... | FOLDER...]\n"
    "       selvane --help | --version\n"
    "\n"
    "Opens the Selvane window: loudness normalisation and analysis, format\n"
    "conversion, the ID3 tag editor with online lookup, tempo and key, and the\n"
    "collection tools (batch rename, auto-sort, ReplayGain, duplicates, CSV and\n"
    "DJ-software exports).\n"
    "\n"
    "With FILEs or FOLDERs, the window opens on the ID3 Tags page with them loaded:\n"
    "a folder stands for the audio files directly in it (MP3, WAV, FLAC, AIFF, OGG,\n"
    "M4A, AAC, WMA, Opus), a file for itself; paths that do not exist are left out.\n"
    "\n"
    "Options:\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "The interface language is the one chosen in the window and stored in\n"
    "~/.selvane_config.json; until one is chosen, the system's language when it is\n"
    "one of de en es it pl ru, otherwise German. The command line tool is\n"
    "selvane-cli.\n";

// --help and --version answer before any window, so they work without a
// display (the manual page is made from them at build time).
bool answered_without_window(int argc, char** argv, int* rc)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            *rc = 0;
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("selvane %s\n", selvane::APP_VERSION);
            *rc = 0;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (int rc = 0; answered_without_window(argc, argv, &rc))
        return rc;
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Selvane"));
    // Ties the window to the installed desktop entry (selvane.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("selvane"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/selvane-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    // Before any window: the stored language (or the system's, at the first
    // start) and analysis choices, whether PortAudio can be loaded for the
    // preview player, ffmpeg, found once, then the stored service
    // credentials into the clients' process-wide state.
    selvane::load_start_lang(QLocale::system());
    selvane::load_analysis_prefs();
    selvane::init_playback();
    selvane::init_FFMPEG();
    selvane::keep_index_after_saves();
    selvane::_discogs_load_token();
    selvane::_spotify_load_creds();
    selvane::_acoustid_load_key();

    auto* window = new selvane::app::App;
    window->setAttribute(Qt::WA_DeleteOnClose);
    selvane::app::install_startup_probe(window);
    window->show();
    // What is left after Qt took its own options: the files and folders a
    // file manager or the desktop entry's %F passes.
    QStringList paths = QApplication::arguments().mid(1);
    paths.removeAll(QStringLiteral("--"));
    if (!paths.isEmpty())
        window->_open_paths(paths);
    const int rc = qapp.exec();

    // Closing the window ends the program; running jobs and update checks are
    // not waited for, and their threads must not meet the static destructors.
    if (selvane::app::JobRunner::live_workers() > 0 || selvane::app::UpdateCheck::live_checks() > 0 ||
        selvane::app::Id3Page::live_analyses() > 0 || selvane::app::FilePanel::live_reads() > 0) {
        // A job cut short leaves every target as it was; its tools are
        // killed and its unfinished temporary copies go too.
        selvane::abandon_file_work();
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
