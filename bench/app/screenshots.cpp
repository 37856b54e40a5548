// Renders the README's screenshots of the main window: the normalisation page
// after a normalisation of three generated files, and the conversion page
// with sources and a destination chosen. Usage: app_screenshots OUT_DIR [LANG]
// (English by default; another language adds "-LANG" to the file names).
#include "app/app.h"
#include "app/conv_page.h"
#include "app/job_runner.h"
#include "app/log_grip.h"
#include "app/norm_page.h"
#include "audio/tools.h"
#include "i18n/language.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <sndfile.h>

#include <cmath>
#include <vector>

namespace {

using namespace selvane;

// Answers every chooser from a fixed list.
class FixedAnswers : public app::UserDialogs {
public:
    QStringList files;
    QStringList folders;
    QStringList open_files(QWidget*, const QString&, const QList<app::FileFilter>&) override { return files; }
    QString pick_folder(QWidget*, const QString&) override
    {
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    void info(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString&, const QString&) override {}
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    bool ask_ok_cancel(QWidget*, const QString&, const QString&) override { return true; }
    void run_modal(QDialog&) override {}
    void open_url(const QUrl&) override {}
};

void write_tone(const QString& path, double amplitude, double seconds)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    const auto frames = static_cast<std::size_t>(seconds * 44100);
    std::vector<double> d(frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
        d[2 * i] = d[2 * i + 1] = amplitude * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 44100.0);
    sf_writef_double(f, d.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString lang = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("en");
    const QString suffix = lang == QLatin1String("en") ? QString() : QLatin1Char('-') + lang;
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    set_current_lang(lang);
    init_FFMPEG();

    QTemporaryDir work;
    const QString music = work.filePath(QStringLiteral("Music"));
    const QString dst = work.filePath(QStringLiteral("Normalised"));
    QDir().mkpath(music);
    const QStringList names = {QStringLiteral("Intro Mix.wav"), QStringLiteral("Late Night Groove.wav"),
                               QStringLiteral("Sunrise Edit.wav")};
    const double levels[] = {0.08, 0.3, 0.6};
    QStringList files;
    for (int i = 0; i < names.size(); ++i) {
        files << QDir(music).filePath(names[i]);
        write_tone(files.last(), levels[i], 3.0);
    }

    auto dialogs = std::make_unique<FixedAnswers>();
    FixedAnswers* answers = dialogs.get();
    answers->files = files;
    answers->folders = {dst, dst};
    app::App window(std::move(dialogs));
    window.resize(1600, 1000);
    window.show();
    // A slightly lower log leaves the start buttons in view.
    window.log_grip()->begin_drag(0);
    window.log_grip()->drag_to(80);

    window.norm_page()->sources->pick_files();
    window.norm_page()->sources->pick_dst();
    window.state()._norm_btn->click();
    while (window.state()._running)
        settle(50);
    settle(300);
    window.grab().save(QDir(out).filePath(QStringLiteral("normalisation%1.png").arg(suffix)));

    window._select_tab(1);
    window.conv_page()->sources->pick_files();
    window.conv_page()->sources->pick_dst();
    settle(300);
    window.grab().save(QDir(out).filePath(QStringLiteral("conversion%1.png").arg(suffix)));
    return 0;
}
