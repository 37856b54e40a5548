#include "gui_support.h"

#include "app/conv_page.h"
#include "app/header_bar.h"
#include "app/norm_page.h"
#include "app/output_panel.h"
#include "audio/tools.h"
#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>

#include <sndfile.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace selvane {
namespace {

// A stereo sine of `seconds` at `amplitude` (full scale 1.0), 44.1 kHz;
// `spike` puts one sample of that height in the middle.
void write_sine(const QString& path, double amplitude, double seconds = 2.0,
                int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16, double spike = 0)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<std::size_t>(seconds * 44100);
    std::vector<double> data(frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
        data[2 * i] = data[2 * i + 1] = amplitude * std::sin(2 * M_PI * 997.0 * static_cast<double>(i) / 44100.0);
    if (spike > 0)
        data[frames] = spike;
    sf_writef_double(f, data.data(), static_cast<sf_count_t>(frames));
    sf_close(f);
}

void write_mp3(const QString& path, double amplitude)
{
    const QString wav = path + QStringLiteral(".src.wav");
    write_sine(wav, amplitude);
    const ToolResult r = run_tool(FFMPEG(), ffmpeg_args::to_mp3(wav, QStringLiteral("128k"), path));
    ASSERT_EQ(r.exit_code, 0);
    QFile::remove(wav);
}

class PagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        init_FFMPEG();
        ASSERT_FALSE(FFMPEG().isEmpty()) << "these tests need ffmpeg";
        set_current_lang(QStringLiteral("en"));
        src = test::make_temp_dir(QStringLiteral("src"));
        dst = test::make_temp_dir(QStringLiteral("dst")) + QStringLiteral("/out/new");
    }
    void TearDown() override
    {
        test::wait_for_workers();
        set_current_lang(QStringLiteral("de"));
        init_FFMPEG();
    }
    // Waits for the running job's footer.
    void wait_job(app::App& a)
    {
        ASSERT_TRUE(test::wait_until([&] { return !a.state()._running; }, 120000));
    }

    QString src, dst;
};

TEST_F(PagesTest, NormalisationFromTheWindowMatchesTheCommandLine)
{
    write_sine(src + QStringLiteral("/a.wav"), 0.1);
    write_sine(src + QStringLiteral("/b.flac"), 0.05, 2.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.9);
    write_mp3(src + QStringLiteral("/c.mp3"), 0.05);
    test::write_file(src + QStringLiteral("/notes.txt"), "x");
    const QStringList files = {src + QStringLiteral("/a.wav"), src + QStringLiteral("/b.flac"),
                               src + QStringLiteral("/c.mp3")};

    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    app::NormPage& page = *a.norm_page();
    // Destination first, then the sources: the buttons follow as soon as both are set.
    w.dialogs->folder_answers << dst << src;
    page.sources->pick_dst();
    EXPECT_FALSE(a.state()._norm_btn->isEnabled());
    page.sources->pick_folder();
    EXPECT_EQ(a.state()._norm_files, files);
    EXPECT_EQ(page.sources->summary_lbl->text(), QStringLiteral("3 file(s)  —  %1").arg(src));
    EXPECT_EQ(w.dialogs->choosers[0].title, QStringLiteral("Choose Output Folder …"));
    ASSERT_TRUE(a.state()._norm_btn->isEnabled());
    EXPECT_TRUE(a.state()._analyse_btn->isEnabled());

    a.state()._norm_btn->click();
    wait_job(a);
    const QString log = a.output().log_text();
    EXPECT_EQ(a.output()._bar->value(), 3);
    EXPECT_EQ(a.output()._bar->maximum(), 3);
    for (const auto& b : a.state()._all_src_btns)
        EXPECT_TRUE(b->isEnabled());
    EXPECT_TRUE(a.state()._norm_btn->isEnabled());

    const QString cli_dst = test::make_temp_dir(QStringLiteral("cli"));
    const test::CliRun cli = test::run_cli(QStringList{QStringLiteral("--lang"), QStringLiteral("en"),
                                                       QStringLiteral("normalize"), QStringLiteral("--out"), cli_dst} +
                                           files);
    ASSERT_EQ(cli.exit_code, 0) << cli.err.toStdString();
    QString expected = cli.out;
    expected.replace(cli_dst, dst);
    EXPECT_EQ(log.trimmed(), expected.trimmed());
    EXPECT_TRUE(log.contains(QStringLiteral("[1/3]   [OK] a.wav — ")));
    EXPECT_TRUE(log.contains(QStringLiteral("[2/3]   [PEAK-LIMITED] b.flac")));
    for (const char* name : {"a.wav", "b.flac"})
        EXPECT_EQ(test::read_file(dst + QLatin1Char('/') + QLatin1String(name)),
                  test::read_file(cli_dst + QLatin1Char('/') + QLatin1String(name)))
            << name;
    EXPECT_TRUE(QFileInfo::exists(dst + QStringLiteral("/c.mp3")));
}

TEST_F(PagesTest, OneNameFromTwoFoldersIsWrittenOnce)
{
    const QString other = test::make_temp_dir(QStringLiteral("other"));
    const QString name = QStringLiteral("/DJ 'Set' A.wav");
    write_sine(src + name, 0.1, 2.0);
    write_sine(other + name, 0.1, 0.5);
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    w.dialogs->files_answers.enqueue({src + name, other + name});
    w.dialogs->folder_answers.enqueue(dst);
    a.norm_page()->sources->pick_files();
    a.norm_page()->sources->pick_dst();
    a.state()._norm_btn->click();
    wait_job(a);
    EXPECT_TRUE(a.output().log_text().contains(
        QStringLiteral("[2/2]   [ERROR] DJ 'Set' A.wav: name clash — DJ 'Set' A.wav was already written from %1 "
                       "in this run\n")
            .arg(src + name)))
        << a.output().log_text().toStdString();
    // The two-second copy of the first folder, not the half second of the second.
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(dst + name).constData(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    EXPECT_EQ(info.frames, 2 * 44100);
}

TEST_F(PagesTest, AnalysisNeedsNoDestinationAndReadsADecimalComma)
{
    write_sine(src + QStringLiteral("/a.wav"), 0.1);
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    app::NormPage& page = *a.norm_page();
    w.dialogs->files_answers.enqueue({src + QStringLiteral("/a.wav")});
    page.sources->pick_files();
    ASSERT_EQ(w.dialogs->choosers.size(), 1);
    EXPECT_EQ(w.dialogs->choosers[0].filters[0].patterns,
              QStringLiteral("*.aac *.aif *.aiff *.flac *.m4a *.mp3 *.ogg *.opus *.wav"));
    EXPECT_EQ(w.dialogs->choosers[0].filters[1].patterns, QStringLiteral("*.*"));
    EXPECT_FALSE(a.state()._norm_btn->isEnabled());
    ASSERT_TRUE(a.state()._analyse_btn->isEnabled());
    page._lufs_var->setText(QStringLiteral(" -14,5 "));
    a.state()._analyse_btn->click();
    wait_job(a);
    const QString log = a.output().log_text();
    EXPECT_TRUE(log.startsWith(
        QStringLiteral("LUFS Analysis — 1 file(s)  ·  Target: -14.5 LUFS / -1.0 dBTP\n\n[1/1]   [ANALYSIS] a.wav:")))
        << log.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("\nDone — 1 file(s) analysed  (no files modified)")));
    EXPECT_FALSE(QFileInfo::exists(dst));

    // A file that cannot be read is counted as an error, not as done.
    test::write_file(src + QStringLiteral("/broken.wav"), "not audio");
    w.dialogs->files_answers.enqueue({src + QStringLiteral("/a.wav"), src + QStringLiteral("/broken.wav")});
    page.sources->pick_files();
    a.state()._analyse_btn->click();
    wait_job(a);
    EXPECT_TRUE(a.output().log_text().endsWith(
        QStringLiteral("\nDone — 1 file(s) analysed  (no files modified), 1 error(s)")))
        << a.output().log_text().toStdString();
}

TEST_F(PagesTest, InvalidParametersAndACancelledOverwriteStartNothing)
{
    write_sine(src + QStringLiteral("/a.wav"), 0.1);
    const QByteArray original = test::read_file(src + QStringLiteral("/a.wav"));
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    app::NormPage& page = *a.norm_page();
    w.dialogs->files_answers.enqueue({src + QStringLiteral("/a.wav")});
    w.dialogs->folder_answers.enqueue(src + QStringLiteral("/../") + QFileInfo(src).fileName());
    page.sources->pick_files();
    page.sources->pick_dst();

    // Text that is no number, a target beyond 0 or below -70 LUFS, a ceiling
    // above full scale or below -30 dBFS: both start actions refuse them.
    const std::pair<const char*, const char*> bad_levels[] = {
        {"-14.0", "abc"}, {"-14.0", ""},   {"-14.0", "-14.0.1"}, {"-14.0", "inf"},
        {"-14.0", "0,1"}, {"0.5", "-1.0"}, {"-70.1", "-1.0"},    {"1e1", "-1.0"},
        {"-14.0", "-1000"}, {"-14.0", "-30,1"},
    };
    for (const auto& [target, ceiling] : bad_levels) {
        page._lufs_var->setText(QString::fromLatin1(target));
        page._peak_var->setText(QString::fromLatin1(ceiling));
        for (const auto start : {&app::NormPage::_start_norm, &app::NormPage::_start_analyse}) {
            a.output()._log_clear();
            (page.*start)();
            EXPECT_FALSE(a.state()._running);
            EXPECT_EQ(a.output().log_text(), QStringLiteral("Error: Invalid parameter values (e.g. -14.0 and -1.0)\n"))
                << target << " / " << ceiling;
        }
    }
    page._reset_norm_params();
    EXPECT_EQ(page._peak_var->text(), QStringLiteral("-1.0"));
    EXPECT_EQ(page._lufs_var->text(), QStringLiteral("-14.0"));

    // The destination is the source folder (written another way): Cancel ends it.
    w.dialogs->ok_cancel_answers.enqueue(false);
    a.state()._norm_btn->click();
    ASSERT_EQ(w.dialogs->shown.size(), 1);
    EXPECT_EQ(w.dialogs->shown[0].kind, QStringLiteral("ok_cancel"));
    EXPECT_EQ(w.dialogs->shown[0].title, QStringLiteral("Source files will be overwritten"));
    EXPECT_FALSE(a.state()._running);
    EXPECT_EQ(a.output().log_text(), QStringLiteral("Error: Invalid parameter values (e.g. -14.0 and -1.0)\n"));
    EXPECT_EQ(test::read_file(src + QStringLiteral("/a.wav")), original);
}

TEST_F(PagesTest, SummariesForEmptyFoldersAndSeveralFolders)
{
    const QString other = test::make_temp_dir(QStringLiteral("other"));
    const QString only_aif = test::make_temp_dir(QStringLiteral("aif"));
    const QString capital = other + QString::fromUtf8("/Ёлка: Café 🎧.WAV");
    write_sine(src + QStringLiteral("/a.wav"), 0.1);
    write_sine(capital, 0.1, 0.2);
    write_sine(other + QStringLiteral("/c.aif"), 0.1, 0.2, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    write_sine(only_aif + QStringLiteral("/c.aif"), 0.1, 0.2, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;

    // A capital extension is found by both pages; ".aif" is only a
    // normalisation extension.
    w.dialogs->folder_answers << other << other << only_aif;
    a.norm_page()->sources->pick_folder();
    EXPECT_EQ(a.state()._norm_files, (QStringList{other + QStringLiteral("/c.aif"), capital}));
    a.conv_page()->sources->pick_folder();
    EXPECT_EQ(a.state()._conv_files, QStringList{capital});
    a.conv_page()->sources->pick_folder();
    EXPECT_EQ(a.conv_page()->sources->summary_lbl->text(), QStringLiteral("No audio files found."));
    EXPECT_FALSE(a.state()._conv_btn->isEnabled());

    w.dialogs->files_answers << QStringList{src + QStringLiteral("/a.wav"), capital}
                             << QStringList{src + QStringLiteral("/a.wav"), other + QStringLiteral("/c.aif")};
    a.norm_page()->sources->pick_files();
    EXPECT_EQ(a.norm_page()->sources->summary_lbl->text(), QStringLiteral("2 file(s)  —  2 different folders"));
    a.conv_page()->sources->pick_files();
    // The conversion page's folder count is German in every language.
    EXPECT_EQ(a.conv_page()->sources->summary_lbl->text(), QStringLiteral("2 file(s)  —  2 verschiedene Ordner"));
    EXPECT_EQ(w.dialogs->choosers.last().filters[0].name, QStringLiteral("Audio"));
    EXPECT_EQ(w.dialogs->choosers.last().filters[1].name, QStringLiteral("Alle"));
}

TEST_F(PagesTest, ConversionWithFormatsBitratesAndTheOverwriteQuestion)
{
    write_sine(src + QStringLiteral("/a.wav"), 0.3);
    write_mp3(src + QStringLiteral("/m.mp3"), 0.3);
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    a.show();
    a._select_tab(1);
    app::ConvPage& page = *a.conv_page();
    EXPECT_TRUE(page._conv_br_frame->isVisible());
    w.dialogs->files_answers.enqueue({src + QStringLiteral("/a.wav")});
    w.dialogs->folder_answers.enqueue(dst);
    page.sources->pick_files();
    page.sources->pick_dst();
    ASSERT_TRUE(a.state()._conv_btn->isEnabled());

    page.choose_bitrate(192);
    a.state()._conv_btn->click();
    wait_job(a);
    EXPECT_EQ(a.output().log_text(), QStringLiteral("Convert → MP3 (192 kbps) — 1 file(s)\n\n"
                                                    "[1/1]   [OK] a.wav → a.mp3  (192 kbps)\n"
                                                    "\nDone — 1 file(s) → '%1'")
                                         .arg(dst));

    // WAV hides the bitrate row and names the format twice.
    page.choose_format(QStringLiteral("WAV"));
    EXPECT_FALSE(page._conv_br_frame->isVisible());
    EXPECT_EQ(page._bitrate(), 192);
    a.state()._conv_btn->click();
    wait_job(a);
    EXPECT_TRUE(a.output().log_text().startsWith(QStringLiteral("Convert → WAV (WAV) — 1 file(s)\n\n")));
    page.choose_format(QStringLiteral("MP3"));
    EXPECT_TRUE(page._conv_br_frame->isVisible());
    EXPECT_TRUE(w.dialogs->shown.isEmpty());

    // MP3 into its own folder as MP3 asks first; as FLAC it does not.
    w.dialogs->files_answers.enqueue({src + QStringLiteral("/m.mp3")});
    w.dialogs->folder_answers.enqueue(src);
    page.sources->pick_files();
    page.sources->pick_dst();
    w.dialogs->ok_cancel_answers.enqueue(false);
    a.state()._conv_btn->click();
    ASSERT_EQ(w.dialogs->shown.size(), 1);
    EXPECT_TRUE(w.dialogs->shown[0].text.contains(QStringLiteral("target format (MP3)")));
    EXPECT_FALSE(a.state()._running);
    page.choose_format(QStringLiteral("FLAC"));
    a.state()._conv_btn->click();
    EXPECT_EQ(w.dialogs->shown.size(), 1);
    wait_job(a);
    EXPECT_TRUE(QFileInfo::exists(src + QStringLiteral("/m.flac")));
}

TEST_F(PagesTest, WithoutFfmpegTheConversionPageStaysDisabled)
{
    set_FFMPEG(QString());
    write_sine(src + QStringLiteral("/a.wav"), 0.1);
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    EXPECT_TRUE(a.conv_page()->hint_lbl->text().endsWith(QStringLiteral("\n\n") + _FFMPEG_HINT()));
    EXPECT_TRUE(a.norm_page()->hint_lbl->text().endsWith(QStringLiteral("\n\n") + _FFMPEG_HINT()));
#ifdef Q_OS_LINUX
    // The package of the distribution, not another system's command.
    EXPECT_TRUE(_FFMPEG_HINT().contains(QStringLiteral("apt install ffmpeg")));
    EXPECT_FALSE(_FFMPEG_HINT().contains(QStringLiteral("brew")));
#endif
    for (int i = 3; i < 6; ++i)
        EXPECT_FALSE(a.state()._all_src_btns[i]->isEnabled());
    for (QAbstractButton* r : a.conv_page()->format_group->buttons())
        EXPECT_FALSE(r->isEnabled());
    w.dialogs->files_answers.enqueue({src + QStringLiteral("/a.wav")});
    w.dialogs->folder_answers.enqueue(dst);
    a.norm_page()->sources->pick_files();
    a.norm_page()->sources->pick_dst();
    EXPECT_FALSE(a.state()._analyse_btn->isEnabled());
    a.state()._norm_btn->click();
    wait_job(a);
    EXPECT_TRUE(a.output().log_text().contains(QStringLiteral("[1/1]   [OK] a.wav")));
    // At the end of a job the analyse rule does not ask for ffmpeg.
    EXPECT_TRUE(a.state()._analyse_btn->isEnabled());
    EXPECT_FALSE(a.state()._conv_btn->isEnabled());
    for (int i = 3; i < 6; ++i)
        EXPECT_FALSE(a.state()._all_src_btns[i]->isEnabled());
}

TEST_F(PagesTest, AfterALanguageSwitchNewLogTextsUseTheNewLanguage)
{
    set_current_lang(QStringLiteral("de"));
    write_sine(src + QStringLiteral("/a.wav"), 0.1);
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    a.header()->lang_box->setCurrentText(QStringLiteral("en"));
    Q_EMIT a.header()->lang_box->activated(a.header()->lang_box->currentIndex());
    w.dialogs->files_answers.enqueue({src + QStringLiteral("/a.wav")});
    a.norm_page()->sources->pick_files();
    // Built in German, the summary is looked up now: English.
    EXPECT_EQ(a.norm_page()->sources->dst_lbl->text(), QStringLiteral("Noch kein Ausgabeordner ausgewählt"));
    EXPECT_EQ(a.norm_page()->sources->summary_lbl->text(), QStringLiteral("1 file(s)  —  %1").arg(src));
    a.state()._analyse_btn->click();
    wait_job(a);
    EXPECT_TRUE(a.output().log_text().startsWith(QStringLiteral("LUFS Analysis — 1 file(s)")));
    save_lang(QStringLiteral("de"));
}

// Where a widget sits in its page's content column, as (x, y).
std::pair<int, int> place_in_column(const QWidget* w, const QWidget* column)
{
    const QPoint p = w->mapTo(column, QPoint(0, 0));
    return {p.x(), p.y()};
}

TEST_F(PagesTest, SpareHeightStaysBelowThePageContent)
{
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    a.show();
    app::NormPage& norm = *a.norm_page();
    const auto labelled = [&](const char* key) {
        for (QLabel* l : a.page(0)->findChildren<QLabel*>())
            if (l->text() == _(QString::fromLatin1(key)))
                return static_cast<QWidget*>(l);
        return static_cast<QWidget*>(nullptr);
    };
    QWidget* lufs_caption = labelled("param_target_lufs");
    QWidget* peak_caption = labelled("param_max_peak");
    ASSERT_NE(lufs_caption, nullptr);
    ASSERT_NE(peak_caption, nullptr);
    QWidget* const columns[] = {norm.sources->summary_lbl->parentWidget()->parentWidget(),
                                a.conv_page()->sources->summary_lbl->parentWidget()->parentWidget()};
    QWidget* const norm_column = columns[0];
    const struct {
        int page;
        QWidget* widget;
    } watched[] = {
        {0, norm.sources->summary_lbl},
        {0, lufs_caption},
        {0, norm._lufs_var},
        {0, norm._peak_var},
        {0, norm.reset_btn},
        {0, a.state()._analyse_btn},
        {1, a.conv_page()->sources->summary_lbl},
        {1, a.conv_page()->format_group->buttons().first()},
        {1, a.state()._conv_btn},
    };

    std::vector<std::pair<int, int>> places[2];
    for (const int height : {800, 1400}) {
        a.resize(1600, height);
        for (const int page : {0, 1}) {
            a._select_tab(page);
            QCoreApplication::processEvents();
            for (const auto& c : watched)
                if (c.page == page)
                    places[height == 1400].push_back(place_in_column(c.widget, columns[page]));
        }
        // The entry 6 px under its caption and the reset button 16 px below
        // the row's top, whatever the height.
        const auto top = [&](const QWidget* x) { return place_in_column(x, norm_column).second; };
        for (const auto& [caption, entry] : {std::pair{lufs_caption, norm._lufs_var}, {peak_caption, norm._peak_var}})
            EXPECT_EQ(top(entry) - (top(caption) + caption->height()), 6) << height;
        EXPECT_EQ(top(norm.reset_btn) - top(lufs_caption), 16) << height;
    }
    EXPECT_EQ(places[0], places[1]);
    // At 1400 px the room to spare lies below the last row.
    a._select_tab(0);
    QCoreApplication::processEvents();
    QWidget* last = a.state()._analyse_btn;
    EXPECT_GT(norm_column->height() - (place_in_column(last, norm_column).second + last->height()), 300);
}

TEST_F(PagesTest, AfterALanguageSwitchTheChoosersAskInTheNewLanguage)
{
    set_current_lang(QStringLiteral("de"));
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    a.header()->lang_box->setCurrentText(QStringLiteral("en"));
    Q_EMIT a.header()->lang_box->activated(a.header()->lang_box->currentIndex());
    app::SourceBox& norm = *a.norm_page()->sources;
    app::SourceBox& conv = *a.conv_page()->sources;
    const struct {
        std::function<void()> open;
        const char* title;
    } choosers[] = {
        {[&] { norm.pick_files(); }, "Choose Audio Files"},
        {[&] { norm.pick_folder(); }, "Choose Folder with Audio Files"},
        {[&] { norm.pick_dst(); }, "Choose Output Folder …"},
        {[&] { conv.pick_files(); }, "Choose Audio Files"},
        {[&] { conv.pick_folder(); }, "Choose Folder with Audio Files"},
        {[&] { conv.pick_dst(); }, "Choose Output Folder"},
    };
    for (const auto& c : choosers) {
        c.open();
        EXPECT_EQ(w.dialogs->choosers.last().title, QString::fromUtf8(c.title));
    }
    ASSERT_EQ(w.dialogs->choosers.size(), 6);
    const QList<app::FileFilter>& filters = w.dialogs->choosers[0].filters;
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0].name, QStringLiteral("Audio Files"));
    EXPECT_EQ(filters[1].name, QStringLiteral("All Files"));
    save_lang(QStringLiteral("de"));
}

} // namespace
} // namespace selvane
