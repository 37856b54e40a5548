#include "app/app.h"
#include "app/job_runner.h"
#include "app/startup_probe.h"
#include "app/update_check.h"
#include "audio/analysis_prefs.h"
#include "audio/tools.h"
#include "audio/tools_process.h"
#include "core/atomic_file.h"
#include "editor/id3_page.h"
#include "editor/logic/playback.h"
#include "i18n/language.h"
#include "services/credentials.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Selvane"));
    // Ties the window to the installed desktop entry (selvane.desktop).
    QGuiApplication::setDesktopFileName(QStringLiteral("selvane"));
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/selvane-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    // Before any window: the stored language and analysis choices, whether
    // PortAudio can be loaded for the preview player, ffmpeg, found once,
    // then the stored service credentials into the clients' process-wide
    // state.
    selvane::load_lang();
    selvane::load_analysis_prefs();
    selvane::init_playback();
    selvane::init_FFMPEG();
    selvane::_discogs_load_token();
    selvane::_spotify_load_creds();
    selvane::_acoustid_load_key();

    auto* window = new selvane::app::App;
    window->setAttribute(Qt::WA_DeleteOnClose);
    selvane::app::install_startup_probe(window);
    window->show();
    const int rc = qapp.exec();

    // Closing the window ends the program; running jobs and update checks are
    // not waited for, and their threads must not meet the static destructors.
    if (selvane::app::JobRunner::live_workers() > 0 || selvane::app::UpdateCheck::live_checks() > 0 ||
        selvane::app::Id3Page::live_analyses() > 0) {
        // A job cut short leaves every target as it was; its tools are
        // killed and its unfinished temporary copies go too.
        selvane::abandon_file_work();
        std::fflush(nullptr);
        std::_Exit(rc);
    }
    return rc;
}
