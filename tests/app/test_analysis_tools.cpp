// The collection's analysis tools in the window: analyse all, ReplayGain and
// the platform comparison, with their buttons, the write guard and the log.
#include "gui_support.h"

#include "app/app_state.h"
#include "app/output_panel.h"
#include "app/theme.h"
#include "audio/analysis_prefs.h"
#include "audio/tools.h"
#include "core/config_file.h"
#include "editor/analysis_fixtures.h"
#include "editor/analysis_tools.h"
#include "editor/id3_page.h"
#include "support/audio_fixtures.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/tempo_fixtures.h"
#include "support/test_support.h"
#include "tabs/batch_page.h"
#include "tags/tag_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QHeaderView>
#include <QRegularExpression>

#include <sndfile.h>

#include <QScrollBar>

#include <gtest/gtest.h>

namespace selvane {
namespace {

using test::GuiWindow;

constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

const TagRecord kRecord{{QStringLiteral("title"), QStringLiteral("Nuit Blanche – Ночь")},
                        {QStringLiteral("artist"), QStringLiteral("DJ Café 🎧")},
                        {QStringLiteral("genre"), QStringLiteral("House")},
                        {QStringLiteral("key"), QStringLiteral("Dm")}};

// The window with stand-ins for the Batch & Export page's buttons, all
// enabled, and the loaded list set as the right panel would set it.
struct ToolsFixture {
    GuiWindow w = test::make_window();
    app::AppState& s = w.app->state();
    app::Id3Page& form = *w.app->id3_page();
    QString dir = test::make_temp_dir(QStringLiteral("tools"));
    QList<QPointer<QPushButton>*> slots{
        &s._id3_tag_all_btn,   &s._id3_cover_all_btn, &s._id3_analyse_all_btn,   &s._id3_rg_btn,
        &s._id3_lufs_compare_btn, &s._id3_rename_btn, &s._id3_batch_set_btn,      &s._id3_genre_norm_btn,
        &s._id3_auto_sort_btn, &s._id3_camelot_btn,   &s._id3_harmonic_sort_btn, &s._id3_dupes_btn};

    ToolsFixture()
    {
        set_FFMPEG(QString());
        for (QPointer<QPushButton>* slot : slots)
            *slot = new QPushButton(w.app.get());
        // What the window queued at its start (the form's empty cover) runs
        // before the tests choose a file.
        QCoreApplication::processEvents();
    }
    ~ToolsFixture()
    {
        test::wait_for_workers();
        set_FFMPEG(QString());
    }

    QString path(const QString& name) const { return QDir(dir).filePath(name); }
    void load(const QStringList& files) { test::show_files(s, files); }
    // Starts a tool and waits until its job has ended.
    void run(const std::function<void()>& hook)
    {
        hook();
        ASSERT_TRUE(test::wait_until([this] { return !s._running; }));
    }
    QString log() const { return w.app->output().log_text(); }
    // Which of the twelve buttons are enabled, as 0/1 in slot order.
    QString enabled() const
    {
        QString flags;
        for (QPointer<QPushButton>* slot : slots)
            flags += (*slot)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return flags;
    }
};

QString click_wav(const QString& path, double seconds = 4.0)
{
    const test::SynthTrack track{44100, 2, seconds, 120, {48, 60, 64, 67}};
    test::write_audio(path, test::synth_frames(track), track.channels, track.rate, kWav16);
    return path;
}

void tag(const QString& path, const TagRecord& record, const Cover& cover)
{
    ASSERT_EQ(write_tags(path, record, cover), SAVED_TEXT) << path.toStdString();
}

} // namespace

TEST(AnalysisTools, AnalyseAllWritesTempoAndKeyKeepingCoversAndRefreshesTheForm)
{
    ToolsFixture f;
    const QString music = click_wav(f.path(QStringLiteral("Café del Mar – Niño’s \"Edit\".wav")), 8.0);
    tag(music, kRecord, test::png_image());
    const QString silent = test::tagged_mp3(f.dir, QStringLiteral("Тишина: Intro 🤫.mp3"), kRecord, test::jpeg_image());
    const QString flac = click_wav(f.path(QStringLiteral("東京 Nights.flac")));
    QStringList files{music, silent, flac};
    if (QFile::exists(QStringLiteral("/usr/bin/ffmpeg"))) {
        const QString mp3 = f.path(QStringLiteral("Ночной экспресс (Extended Mix).mp3"));
        test::ffmpeg({QStringLiteral("-i"), music, QStringLiteral("-b:a"), QStringLiteral("192k"), mp3});
        tag(mp3, kRecord, test::jpeg_image());
        files << mp3;
    }
    const QByteArray silent_before = test::read_file(silent);
    f.load(files);
    ASSERT_TRUE(f.s._id3_list.choose_row(0));
    f.form._id3_on_select();
    ASSERT_EQ(f.form._id3_vars.value(QStringLiteral("key"))->text(), QStringLiteral("Dm"));
    ASSERT_EQ(f.form.form_state().cover, Cover(test::png_image()));
    f.form._id3_vars.value(QStringLiteral("title"))->setText(QStringLiteral("typed, not saved"));

    f.s._id3_analyse_all();
    // While it runs: its group, the form's save and analysis are held back,
    // and every other writer (rename, set for all, auto-sort) by the guard.
    EXPECT_EQ(f.enabled(), QStringLiteral("010110010111"));
    EXPECT_FALSE(f.form.save_btn->isEnabled());
    EXPECT_FALSE(f.form.analyse_btn->isEnabled());
    EXPECT_TRUE(f.s._write_guard.busy());
    ASSERT_TRUE(test::wait_until([&] { return !f.s._running; }));

    QString want = QStringLiteral("BPM + Tonart erkennen — %1 Datei(en)\n\n").arg(files.size()) +
                   QStringLiteral("[1/%1]   ✓ Café del Mar – Niño’s \"Edit\".wav  (BPM 120, Tonart C)\n"
                                  "[2/%1]   — Тишина: Intro 🤫.mp3: kein Ergebnis\n"
                                  "[3/%1]   ✗ 東京 Nights.flac: Format nicht unterstützt\n")
                       .arg(files.size());
    if (files.size() == 4)
        want += QStringLiteral("[4/4]   ✓ Ночной экспресс (Extended Mix).mp3  (BPM 120, Tonart C)\n");
    want += QStringLiteral("\nFertig — %1 analysiert, 1 Fehler").arg(files.size() - 2);
    EXPECT_EQ(f.log(), want);

    const QStringList written_files = files.mid(3) << music;
    for (const QString& written : written_files) {
        SCOPED_TRACE(written.toStdString());
        TagRecord expected = kRecord;
        expected.insert(QStringLiteral("bpm"), QStringLiteral("120"));
        expected.insert(QStringLiteral("key"), QStringLiteral("C"));
        EXPECT_EQ(read_tags(written), expected);
        EXPECT_EQ(f.s._id3_tags.tags(written), expected);
    }
    EXPECT_EQ(read_cover(music), Cover(test::png_image()));
    if (files.size() == 4) {
        EXPECT_EQ(read_cover(files[3]), Cover(test::jpeg_image()));
    }
    EXPECT_EQ(test::read_file(silent), silent_before);

    // Everything back, and the form shows the file as it now is.
    EXPECT_EQ(f.enabled(), QStringLiteral("111111111111"));
    EXPECT_FALSE(f.s._write_guard.busy());
    EXPECT_TRUE(f.form.save_btn->isEnabled());
    EXPECT_TRUE(f.form.analyse_btn->isEnabled());
    EXPECT_EQ(f.form._id3_vars.value(QStringLiteral("bpm"))->text(), QStringLiteral("120"));
    EXPECT_EQ(f.form._id3_vars.value(QStringLiteral("key"))->text(), QStringLiteral("C"));
    EXPECT_EQ(f.form._id3_vars.value(QStringLiteral("title"))->text(), kRecord.value(QStringLiteral("title")));
    EXPECT_EQ(f.form.form_state().cover, Cover(test::png_image()));

    // The command line writes the same lines into copies of the files.
    const QString copies = test::make_temp_dir(QStringLiteral("cli-copies"));
    QStringList args{QStringLiteral("bpm-key"), QStringLiteral("--write")};
    for (const QString& file : files) {
        const QString copy = QDir(copies).filePath(QFileInfo(file).fileName());
        ASSERT_TRUE(QFile::copy(file, copy));
        args << copy;
    }
    const test::CliRun cli = test::run_cli(args);
    EXPECT_EQ(cli.out, want + QLatin1Char('\n'));
}

// The key notation and tempo range chosen on the Batch & Export page: stored
// at once, used by analyse all and by the form's Detect BPM + Key, and shown
// again by a window after a restart.
TEST(AnalysisTools, ChosenNotationAndRangeReachEveryAnalysis)
{
    // The other tests of this process expect the defaults.
    struct Restore {
        ~Restore()
        {
            QFile::remove(settings_file_path());
            set_analysis_prefs({});
        }
    } restore;
    ToolsFixture f;
    app::BatchPage& page = *f.w.app->batch_page();
    const auto choose = [](QComboBox* box, const char* data) {
        const int i = box->findData(QString::fromLatin1(data));
        ASSERT_GE(i, 0) << data;
        box->setCurrentIndex(i);
    };
    EXPECT_EQ(page.key_notation_combo->currentData().toString(), QStringLiteral("musical"));
    EXPECT_EQ(page.tempo_range_combo->currentData().toString(), QStringLiteral("80-160"));
    EXPECT_EQ(page.tempo_range_combo->count(), 4);
    choose(page.key_notation_combo, "camelot");
    choose(page.tempo_range_combo, "88-175");
    EXPECT_EQ(analysis_prefs(), (AnalysisPrefs{KeyNotation::Camelot, {88, 175}}));

    const QString chord = click_wav(f.path(QStringLiteral("Café – C Dur «Intro».wav")));
    test::DrumTrack dnb;
    dnb.bpm = 174;
    dnb.two_step = true;
    const QString rollers = f.path(QStringLiteral("Ночной Amen: Rollers 174.wav"));
    test::write_audio(rollers, test::drum_frames(dnb), dnb.channels, dnb.rate, kWav16);
    f.load({chord, rollers});
    f.run(f.s._id3_analyse_all);
    EXPECT_TRUE(f.log().contains(QStringLiteral("  ✓ Café – C Dur «Intro».wav  (BPM 120, Tonart 8B)")))
        << f.log().toStdString();
    EXPECT_EQ(read_tags(chord).value(QStringLiteral("key")), QStringLiteral("8B"));
    EXPECT_EQ(read_tags(rollers).value(QStringLiteral("bpm")), QStringLiteral("174"));
    const QString drum_key = read_tags(rollers).value(QStringLiteral("key"));
    EXPECT_TRUE(drum_key.isEmpty() || QRegularExpression(QStringLiteral("^(1[0-2]|[1-9])[AB]$")).match(drum_key).hasMatch())
        << drum_key.toStdString();

    // The form writes Open Key once that is chosen; its Camelot label reads it.
    choose(page.key_notation_combo, "openkey");
    ASSERT_TRUE(f.s._id3_list.choose_row(0));
    f.form._id3_on_select();
    EXPECT_EQ(f.form.camelot_lbl->text(), QStringLiteral("8B"));
    f.form.analyse_btn->click();
    ASSERT_TRUE(test::wait_until([&] { return f.form.analyse_btn->isEnabled(); }));
    EXPECT_EQ(f.form._id3_vars.value(QStringLiteral("key"))->text(), QStringLiteral("1d"));
    EXPECT_EQ(f.form.camelot_lbl->text(), QStringLiteral("8B"));

    // A restart: the stored choices come back into a new window's page.
    set_analysis_prefs({});
    load_analysis_prefs();
    EXPECT_EQ(analysis_prefs(), (AnalysisPrefs{KeyNotation::OpenKey, {88, 175}}));
    test::GuiWindow again = test::make_window();
    EXPECT_EQ(again.app->batch_page()->key_notation_combo->currentData().toString(), QStringLiteral("openkey"));
    EXPECT_EQ(again.app->batch_page()->tempo_range_combo->currentData().toString(), QStringLiteral("88-175"));
}

TEST(AnalysisTools, ReplayGainWritesGainAndPeakKeepingTheRest)
{
    ToolsFixture f;
    const QString quiet = test::tone_at(f.dir, QStringLiteral("Leise – \"Ambient\" 🌙.wav"), -20.5);
    const QString loud = test::tone_at(f.dir, QStringLiteral("Intro: Laut.wav"), -14.0);
    const QString flac = test::tone_at(f.dir, QStringLiteral("Ёлка.flac"), -10.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const QString silent = f.path(QStringLiteral("Stille.wav"));
    test::write_sound(silent, test::silence(2.0), kWav16);
    tag(quiet, kRecord, test::png_image());
    f.load({quiet, loud, flac, silent});

    f.s._id3_calc_replaygain();
    EXPECT_EQ(f.enabled(), QStringLiteral("000000010111"));
    EXPECT_TRUE(f.s._write_guard.busy());
    ASSERT_TRUE(test::wait_until([&] { return !f.s._running; }));

    const QString want =
        QStringLiteral("ReplayGain wird für 4 Datei(en) berechnet …\n"
                       "[1/4]   ✓ Leise – \"Ambient\" 🌙.wav: +2.50 dB | Peak %1\n"
                       "[2/4]   ✓ Intro: Laut.wav: -4.00 dB | Peak %2\n"
                       "[3/4]   ✗ Ёлка.flac: Format nicht unterstützt\n"
                       "[4/4]   ✗ Stille.wav: Stille — keine Lautheit messbar, ReplayGain nicht geschrieben\n"
                       "\nFertig — 2 Datei(en), 2 Fehler\n")
            .arg(QString::number(test::sample_peak(quiet), 'f', 4), QString::number(test::sample_peak(loud), 'f', 4));
    EXPECT_EQ(f.log(), want);
    TagRecord expected = kRecord;
    expected.insert(QStringLiteral("rg_gain"), QStringLiteral("+2.50 dB"));
    expected.insert(QStringLiteral("rg_peak"), rg_peak_text(test::sample_peak(quiet)));
    EXPECT_EQ(read_tags(quiet), expected);
    EXPECT_EQ(read_cover(quiet), Cover(test::png_image()));
    EXPECT_EQ(read_tags(loud).value(QStringLiteral("rg_gain")), QStringLiteral("-4.00 dB"));
    EXPECT_EQ(f.enabled(), QStringLiteral("111111111111"));
    EXPECT_FALSE(f.s._write_guard.busy());

    // The command line (no ffmpeg on its search path) logs the same.
    const test::CliRun cli = test::run_cli({QStringLiteral("replaygain"), quiet, loud, flac, silent},
                                           {QStringLiteral("PATH=/nonexistent")});
    EXPECT_EQ(cli.out, want);
    EXPECT_EQ(cli.exit_code, 1);
}

TEST(AnalysisTools, ComparisonShowsRowsColoursAndLegend)
{
    ToolsFixture f;
    const QString quiet = test::tone_at(f.dir, QStringLiteral("Ночь – Quiet.wav"), -15.02);
    const QString loud = test::tone_at(f.dir, QStringLiteral("Peak \"Time\" 🔥.wav"), -6.5);
    const QString broken = f.path(QStringLiteral("Kaputt.wav"));
    test::write_file(broken, "not audio");
    f.load({quiet, loud, broken});
    // Another writer runs meanwhile: the comparison writes nothing and
    // starts, but leaves the writers' buttons held back at its end.
    ASSERT_TRUE(f.s._write_guard.begin(QStringLiteral("other")));

    QStringList headings;
    QList<QStringList> rows;
    QList<QList<QBrush>> colours;
    QStringList legend;
    QSize size;
    f.w.dialogs->on_modal = [&](QDialog& d) {
        auto& dlg = dynamic_cast<app::LufsCompareDialog&>(d);
        size = dlg.size();
        dlg.show();
        QCoreApplication::processEvents();
        // The table fits its dialog: every column in view, no sideways
        // scrolling, 20 px on both sides.
        QTreeWidget* table = dlg.table;
        EXPECT_EQ(table->geometry().left(), 20);
        EXPECT_EQ(dlg.width() - 1 - table->geometry().right(), 20);
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
        int total = 0;
        QTreeWidgetItem* head = table->headerItem();
        const QFontMetrics fm(table->header()->font());
        for (int c = 0; c < head->columnCount(); ++c) {
            total += table->columnWidth(c);
            // Each heading whole or broken before its target, each line
            // within its column; the whole heading in the tooltip.
            headings << head->toolTip(c);
            for (const QString& line : head->text(c).split(QLatin1Char('\n'))) {
                EXPECT_LE(fm.horizontalAdvance(line), table->columnWidth(c) - app::LufsCompareDialog::kHeadingPadding)
                    << c << " " << line.toStdString();
            }
            if (!head->text(c).contains(QChar(0x2026))) {
                EXPECT_EQ(head->text(c).replace(QLatin1Char('\n'), QLatin1Char(' ')), head->toolTip(c));
            }
        }
        EXPECT_LE(total, table->viewport()->width());
        for (int r = 0; r < dlg.table->topLevelItemCount(); ++r) {
            QTreeWidgetItem* item = dlg.table->topLevelItem(r);
            QStringList texts;
            QList<QBrush> row_colours;
            for (int c = 0; c < item->columnCount(); ++c) {
                texts << item->text(c);
                row_colours << item->foreground(c);
            }
            rows << texts;
            colours << row_colours;
        }
        for (QLabel* l : dlg.legend)
            legend << l->text() + QLatin1Char('|') + l->styleSheet();
        dlg.close_btn->click();
    };

    f.s._id3_lufs_compare();
    EXPECT_EQ(f.enabled(), QStringLiteral("001000010111"));
    ASSERT_TRUE(test::wait_until([&] { return !f.s._running; }));

    const QStringList lines = f.log().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << f.log().toStdString();
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"Lautheitsvergleich der Plattformen …", "[1/3]   Ночь – Quiet.wav: -15.0 LUFS",
                                            "[2/3]   Peak \"Time\" 🔥.wav: -6.5 LUFS"}));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("[3/3]   ✗ Kaputt.wav: Datei nicht lesbar: "))) << f.log().toStdString();
    EXPECT_EQ(size, QSize(900, 560));
    EXPECT_EQ(headings, (QStringList{"Dateiname", "Aktuelle LUFS", "Spotify (-14)", "Apple Music (-16)",
                                     "YouTube (-14)", "Tidal (-14)", "Beatport (-8)", "SoundCloud (-8)"}));
    const QString ok = QStringLiteral("✓");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], (QStringList{"Ночь – Quiet.wav", "-15.0", ok, ok, ok, ok, "↑ 7.0 dB", "↑ 7.0 dB"}));
    EXPECT_EQ(rows[1], (QStringList{"Peak \"Time\" 🔥.wav", "-6.5", "↓ 7.5 dB", "↓ 9.5 dB", "↓ 7.5 dB", "↓ 7.5 dB",
                                    "↓ 1.5 dB", "↓ 1.5 dB"}));
    EXPECT_EQ(rows[2], (QStringList{"Kaputt.wav", "—", "—", "—", "—", "—", "—", "—"}));
    for (const QBrush& b : colours[0])
        EXPECT_EQ(b.color(), QColor(QString::fromLatin1(app::ACCENT3)));
    for (const QBrush& b : colours[1])
        EXPECT_EQ(b.color(), QColor(QString::fromLatin1(app::ACCENT)));
    for (const QBrush& b : colours[2])
        EXPECT_EQ(b.style(), Qt::NoBrush);
    ASSERT_EQ(legend.size(), 3);
    EXPECT_TRUE(legend[0].startsWith(QStringLiteral("✓ OK|color: #50D080"))) << legend[0].toStdString();
    EXPECT_TRUE(legend[1].contains(QString::fromLatin1(app::ACCENT3))) << legend[1].toStdString();
    EXPECT_TRUE(legend[2].contains(QString::fromLatin1(app::ACCENT))) << legend[2].toStdString();

    // Comparison and analysis back; the writers stay held back.
    EXPECT_EQ(f.enabled(), QStringLiteral("001010010111"));
    f.s._write_guard.end();
}

TEST(AnalysisTools, NothingStartsWhileAnotherWriterRunsOrTheListIsEmpty)
{
    ToolsFixture f;
    const QString file = test::tone_at(f.dir, QStringLiteral("Café – Тон.wav"), -14.0);
    tag(file, kRecord, test::png_image());
    const QByteArray before = test::read_file(file);
    bool shown = false;
    f.w.dialogs->on_modal = [&](QDialog&) { shown = true; };

    // Empty list: every tool returns at once.
    for (const auto& hook : {f.s._id3_analyse_all, f.s._id3_calc_replaygain, f.s._id3_lufs_compare}) {
        hook();
        EXPECT_FALSE(f.s._running);
    }
    f.load({file});
    ASSERT_TRUE(f.s._write_guard.begin(QStringLiteral("rename")));
    for (const auto& hook : {f.s._id3_analyse_all, f.s._id3_calc_replaygain}) {
        hook();
        EXPECT_FALSE(f.s._running);
        EXPECT_EQ(f.s._write_guard.owner(), QStringLiteral("rename"));
    }
    EXPECT_TRUE(f.log().isEmpty());
    // The other tools' writers wait for the guard; these tools touched nothing.
    EXPECT_EQ(f.enabled(), QStringLiteral("111110010111"));
    EXPECT_EQ(test::read_file(file), before);
    f.s._write_guard.end();
    EXPECT_FALSE(shown);
}

} // namespace selvane
