// Renders the README's screenshots of the main window: the normalisation page
// after a normalisation of three generated files, the conversion page with
// sources and a destination chosen, the tag editor with a loaded folder of
// tagged MP3 files and one of them chosen, and the Batch & Export page with
// that folder. Usage: app_screenshots OUT_DIR [LANG]
// (English by default; another language adds "-LANG" to the file names).
#include "../quiet_dialogs.h"
#include "app/app.h"
#include "app/conv_page.h"
#include "app/job_runner.h"
#include "app/log_grip.h"
#include "app/norm_page.h"
#include "audio/tools.h"
#include "editor/file_panel.h"
#include "editor/harmonic_tools.h"
#include "i18n/language.h"
#include "tags/tag_file.h"

#include <QApplication>
#include <QDialog>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sndfile.h>

#include <cmath>
#include <vector>

namespace {

using namespace selvane;

// Fills one buffer with a 440 Hz sine, the same sample on left and right, and writes it in a
// single call. The amplitude is linear with 1.0 as full scale; 3.0 seconds make 132300 frames, so
// 264600 interleaved values.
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
    // This call counts frames, not single values: passing the vector's size would read twice as
    // far as the buffer goes.
    sf_writef_double(f, d.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
}

// One row of the generated collection, as UTF-8 literals. An empty string means the tag is left
// out of the file, not written as an empty value.
struct Track {
    const char* file;
    const char* title;
    const char* artist;
    const char* genre;
    const char* bpm;
    const char* key;
    const char* energy;
};

// A folder of MP3 files as a DJ has them: some fully tagged, some not.
void write_collection(const QString& folder)
{
    const Track tracks[] = {
        {"Amelie Lens - Hypnotized.mp3", "Hypnotized", "Amelie Lens", "Techno", "132", "Am", "5"},
        {"Bicep - Glue.mp3", "Glue", "Bicep", "Electronica", "129", "Fm", "3"},
        {"Café del Mar – Niño's Dream (Extended).mp3", "Niño's Dream", "", "Balearic", "", "", ""},
        {"Kiasmos - Looped.mp3", "Looped", "Kiasmos", "Deep House", "123", "C#m", "4"},
        {"Ночной экспресс – Original Mix.mp3", "", "", "", "", "", ""},
        {"Peggy Gou - Starry Night.mp3", "Starry Night", "Peggy Gou", "House", "124", "Ebm", "4"},
        {"Solomun - Customer Is King.mp3", "Customer Is King", "Solomun", "Deep House", "120", "G", "3"},
        {"東京 Nights 🎧.mp3", "Tokyo Nights", "", "", "126", "", ""},
    };
    // One cover for the whole collection, encoded to JPEG in memory once. The gradients stay
    // within a byte: red runs from 30 to 129, green from 40 to 114, blue from 160 down to 86.
    QImage art(300, 300, QImage::Format_RGB32);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            art.setPixel(x, y, qRgb(30 + x / 3, 40 + y / 4, 160 - x / 4));
    QByteArray cover;
    QBuffer buf(&cover);
    buf.open(QIODevice::WriteOnly);
    art.save(&buf, "JPEG");
    int n = 0;
    for (const Track& t : tracks) {
        const QString path = QDir(folder).filePath(QString::fromUtf8(t.file));
        // Blocks until ffmpeg has ended, since save_tags below needs the finished file. The
        // lengths differ per track: 180 s for the first, 217 s for the second, 439 s for the
        // eighth. The "file:" prefix keeps ffmpeg from taking a colon in the path for a protocol.
        QProcess::execute(FFMPEG(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("sine=f=220:d=%1").arg(180 + 37 * n++), QStringLiteral("-b:a"),
                                     QStringLiteral("64k"), QStringLiteral("file:") + path});
        TagRecord r;
        const std::pair<const char*, const char*> fields[] = {{"title", t.title}, {"artist", t.artist},
                                                              {"genre", t.genre}, {"bpm", t.bpm},
                                                              {"key", t.key},     {"energy", t.energy}};
        for (const auto& [k, v] : fields)
            if (*v)
                r.insert(QString::fromLatin1(k), QString::fromUtf8(v));
        // The album follows the artist, so a track without an artist also lacks an album.
        if (*t.artist)
            r.insert(QStringLiteral("album"), QStringLiteral("Selected Works"));
        // Only tracks with a BPM get the cover. "Tokyo Nights" therefore has one despite its
        // missing artist, while the track with no fields gets an empty record and no cover.
        save_tags(path, r, *t.bpm ? Cover(cover) : Cover());
    }
}

// Keeps the event loop turning for at least this long, so that queued updates, timers and repaints
// happen before a grab. The short sleep keeps the wait from using a whole core.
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
    // English gives "normalisation.png", "de" gives "normalisation-de.png".
    const QString suffix = lang == QLatin1String("en") ? QString() : QLatin1Char('-') + lang;
    QTemporaryDir home;
    // Set before the window exists, so that whatever it looks up under HOME lands in a temporary
    // folder and not in the user's own.
    qputenv("HOME", QFile::encodeName(home.path()));
    set_current_lang(lang);
    init_FFMPEG();

    // Declared before the window, so it is destroyed after it and the files outlast their user.
    QTemporaryDir work;
    const QString music = work.filePath(QStringLiteral("Music"));
    const QString dst = work.filePath(QStringLiteral("Normalised"));
    QDir().mkpath(music);
    const QStringList names = {QStringLiteral("Intro Mix.wav"), QStringLiteral("Late Night Groove.wav"),
                               QStringLiteral("Sunrise Edit.wav")};
    // Matched to the names by index, so both lists must grow together. The peaks are about -21.9,
    // -10.5 and -4.4 dBFS, which gives the normalisation clearly different inputs.
    const double levels[] = {0.08, 0.3, 0.6};
    QStringList files;
    for (int i = 0; i < names.size(); ++i) {
        files << QDir(music).filePath(names[i]);
        write_tone(files.last(), levels[i], 3.0);
    }

    auto dialogs = std::make_unique<bench::QuietDialogs>();
    // Taken before the move below: the window then owns the object, and this pointer is how its
    // answers are changed later.
    bench::QuietDialogs* answers = dialogs.get();
    answers->ok = true;
    answers->files = files;
    // One entry for each of the two pick_dst calls, on the normalisation page and then on the
    // conversion page.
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
    // Waits through settle because the window must go on handling events while the job runs; the
    // extra 300 ms afterwards lets the last updates be painted.
    while (window.state()._running)
        settle(50);
    settle(300);
    window.grab().save(QDir(out).filePath(QStringLiteral("normalisation%1.png").arg(suffix)));

    window._select_tab(1);
    window.conv_page()->sources->pick_files();
    window.conv_page()->sources->pick_dst();
    settle(300);
    window.grab().save(QDir(out).filePath(QStringLiteral("conversion%1.png").arg(suffix)));

    const QString crate = work.filePath(QStringLiteral("Crate"));
    QDir().mkpath(crate);
    write_collection(crate);
    // Replaces the destination answers, so the tag editor's folder picker gets the new collection.
    answers->folders = {crate};
    window._select_tab(2);
    window.file_panel()->_id3_pick_folder_action();
    window.file_panel()->_id3_listbox->setCurrentRow(3);
    settle(300);
    window.grab().save(QDir(out).filePath(QStringLiteral("tag-editor%1.png").arg(suffix)));

    // The collection tools work on the same loaded folder.
    window._select_tab(3);
    settle(300);
    window.grab().save(QDir(out).filePath(QStringLiteral("batch-export%1.png").arg(suffix)));

    window.state()._id3_camelot_wheel();
    settle(300);
    // The wheel is grabbed as a widget of its own, the last one in the list. With no wheel open,
    // this image is left out.
    if (auto* tools = window.findChild<app::HarmonicTools*>(); tools && !tools->wheels().isEmpty())
        tools->wheels().constLast()->grab().save(QDir(out).filePath(QStringLiteral("camelot-wheel%1.png").arg(suffix)));
    return 0;
}
