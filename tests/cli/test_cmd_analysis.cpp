// bpm-key --write, replaygain, prepare and compare: the tag editor's collection tools
// on the command line print what the window's log shows.
#include "audio/batch_job.h"
#include "editor/analysis_fixtures.h"
#include "editor/logic/analyse_all.h"
#include "editor/logic/platform_compare.h"
#include "editor/logic/prepare.h"
#include "editor/logic/replaygain.h"
#include "support/tags_fixtures.h"
#include "support/tempo_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace selvane;
using namespace selvane::test;

namespace {

// The same files twice, in two folders: one for the command, one for the
// window's per-file job.
struct TwoCopies {
    QStringList cli;
    QStringList window;
};

TwoCopies two_copies(const QStringList& files)
{
    TwoCopies c;
    const QString a = make_temp_dir(QStringLiteral("cli"));
    const QString b = make_temp_dir(QStringLiteral("window"));
    for (const QString& f : files) {
        const QString name = QFileInfo(f).fileName();
        QFile::copy(f, a + QLatin1Char('/') + name);
        QFile::copy(f, b + QLatin1Char('/') + name);
        c.cli << a + QLatin1Char('/') + name;
        c.window << b + QLatin1Char('/') + name;
    }
    return c;
}

QString window_log(const QString& header, const QStringList& files, const FileOperation& op,
                   const std::function<QString()>& footer)
{
    QString log = header;
    run_file_job(files, op, [&log](const QString& t) { log += t; });
    return log + footer();
}

} // namespace

TEST(CliAnalysis, BpmKeyWriteLogsAsTheWindow)
{
    const QString dir = make_temp_dir(QStringLiteral("bpm"));
    const QString music = dir + QStringLiteral("/Café del Mar – Niño’s \"Edit\".wav");
    write_audio(music, synth_frames({44100, 2, 4.0, 120, {48, 60, 64, 67}}), 2, 44100,
                SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(write_tags(music, {{QStringLiteral("title"), QStringLiteral("Ночь")}}, png_image()), SAVED_TEXT);
    const QString silent = dir + QStringLiteral("/Тишина 🤫.wav");
    write_sound(silent, silence(2.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const TwoCopies c = two_copies({music, silent});

    // Without --write: estimates only, nothing written.
    const QByteArray untouched = read_file(c.cli[0]);
    const CliRun look = run_cli(QStringList{QStringLiteral("bpm-key")} + c.cli);
    EXPECT_EQ(look.exit_code, 0);
    EXPECT_EQ(look.out, c.cli[0] + QStringLiteral("\t120\tC\t8B\n") + c.cli[1] + QStringLiteral("\t\t\t\n"));
    EXPECT_EQ(read_file(c.cli[0]), untouched);

    const CliRun run = run_cli(QStringList{QStringLiteral("bpm-key"), QStringLiteral("--write")} + c.cli);
    const auto tally = std::make_shared<WriteTally>();
    const QString want = window_log(QStringLiteral("BPM + Tonart erkennen — 2 Datei(en)\n\n"), c.window,
                                    analyse_all_operation(tally), [&] { return analyse_all_summary(*tally); });
    EXPECT_EQ(run.out, want + QLatin1Char('\n'));
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_EQ(read_tags(c.cli[0]), read_tags(c.window[0]));
    EXPECT_EQ(read_tags(c.cli[0]).value(QStringLiteral("bpm")), QStringLiteral("120"));
    EXPECT_EQ(read_cover(c.cli[0]), Cover(png_image()));
}

TEST(CliAnalysis, ReplayGainLogsAsTheWindowAndFailsOnErrors)
{
    const QString dir = make_temp_dir(QStringLiteral("rg"));
    const QString a = tone_at(dir, QStringLiteral("Intro: Theme.wav"), -20.5);
    const QString b = tone_at(dir, QStringLiteral("東京 Nights.flac"), -11.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const TwoCopies c = two_copies({a, b});
    // Without ffmpeg anywhere the command looks.
    const CliRun run = run_cli(QStringList{QStringLiteral("replaygain")} + c.cli, {QStringLiteral("PATH=/nonexistent")});
    const auto tally = std::make_shared<WriteTally>();
    const QString want = window_log(QStringLiteral("ReplayGain wird für 2 Datei(en) berechnet …\n"), c.window,
                                    replaygain_operation(tally, QString()), [&] { return replaygain_summary(*tally); });
    EXPECT_EQ(run.out, want);
    EXPECT_TRUE(want.contains(
        QStringLiteral("  ✓ Intro: Theme.wav: +2.50 dB | Peak %1\n").arg(QString::number(sample_peak(a), 'f', 4))))
        << want.toStdString();
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(read_tags(c.cli[0]), read_tags(c.window[0]));
}

// prepare: the window's log of the same files, and the tags bpm-key --write
// and replaygain leave when run one after the other.
TEST(CliAnalysis, PrepareWritesWhatBpmKeyAndReplayGainWrite)
{
    const QString dir = make_temp_dir(QStringLiteral("prepare"));
    const QString music = dir + QStringLiteral("/Ночь – Niño’s \"Edit\" 🎧.wav");
    write_audio(music, synth_frames({44100, 2, 4.0, 120, {48, 60, 64, 67}}), 2, 44100,
                SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_EQ(write_tags(music, {{QStringLiteral("title"), QStringLiteral("Ночь")}}, png_image()), SAVED_TEXT);
    const QString silent = dir + QStringLiteral("/Тишина.wav");
    write_sound(silent, silence(2.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const TwoCopies c = two_copies({music, silent});
    const QStringList options{QStringLiteral("--key-notation"), QStringLiteral("openkey")};

    const CliRun run = run_cli(QStringList{QStringLiteral("prepare")} + options + c.cli);
    const auto tally = std::make_shared<WriteTally>();
    const AnalysisPrefs prefs{KeyNotation::OpenKey, {}};
    const QString want = window_log(QStringLiteral("Tempo, Tonart und ReplayGain — 2 Datei(en)\n\n"), c.window,
                                    prepare_operation(tally, QString(), prefs), [&] { return prepare_summary(*tally); });
    EXPECT_EQ(run.out, want);
    EXPECT_EQ(run.exit_code, 1); // the silent file
    EXPECT_EQ(read_tags(c.cli[0]), read_tags(c.window[0]));

    const TwoCopies separate = two_copies({music});
    run_cli(QStringList{QStringLiteral("bpm-key"), QStringLiteral("--write")} + options + separate.cli);
    run_cli(QStringList{QStringLiteral("replaygain")} + separate.cli);
    const TagRecord prepared = read_tags(c.cli[0]);
    EXPECT_EQ(prepared, read_tags(separate.cli[0]));
    EXPECT_EQ(prepared.value(QStringLiteral("key")), QStringLiteral("1d"));
    EXPECT_TRUE(prepared.contains(QStringLiteral("rg_peak")));
    EXPECT_EQ(read_cover(c.cli[0]), Cover(png_image()));
}

TEST(CliAnalysis, CompareLogsThenPrintsTheTable)
{
    const QString dir = make_temp_dir(QStringLiteral("compare"));
    const QString quiet = tone_at(dir, QStringLiteral("Ночь – Quiet.wav"), -15.02);
    const QString loud = tone_at(dir, QStringLiteral("Peak \"Time\".wav"), -6.5);
    const CliRun run = run_cli({QStringLiteral("compare"), quiet, loud});
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("Lautheitsvergleich der Plattformen …\n"
                                      "[1/2]   Ночь – Quiet.wav: -15.0 LUFS\n"
                                      "[2/2]   Peak \"Time\".wav: -6.5 LUFS\n"
                                      "\n"
                                      "Dateiname\tAktuelle LUFS\tSpotify (-14)\tApple Music (-16)\tYouTube (-14)\t"
                                      "Tidal (-14)\tBeatport (-8)\tSoundCloud (-8)\n"
                                      "Ночь – Quiet.wav\t-15.0\t✓\t✓\t✓\t✓\t↑ 7.0 dB\t↑ 7.0 dB\n"
                                      "Peak \"Time\".wav\t-6.5\t↓ 7.5 dB\t↓ 9.5 dB\t↓ 7.5 dB\t↓ 7.5 dB\t↓ 1.5 dB\t"
                                      "↓ 1.5 dB\n"));

    const CliRun missing = run_cli({QStringLiteral("compare"), dir + QStringLiteral("/Fehlt.wav")});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_TRUE(missing.out.endsWith(QStringLiteral("Fehlt.wav\t—\t—\t—\t—\t—\t—\t—\n"))) << missing.out.toStdString();
}

TEST(CliAnalysis, UsageErrors)
{
    const QStringList calls[] = {
        {QStringLiteral("bpm-key"), QStringLiteral("--write")},
        {QStringLiteral("bpm-key"), QStringLiteral("--fast"), QStringLiteral("a.wav")},
        {QStringLiteral("replaygain")},
        {QStringLiteral("replaygain"), QStringLiteral("--peak"), QStringLiteral("a.wav")},
        {QStringLiteral("compare")},
        {QStringLiteral("prepare")},
        {QStringLiteral("prepare"), QStringLiteral("--tempo-range"), QStringLiteral("60-120"), QStringLiteral("a.wav")},
    };
    for (const QStringList& args : calls) {
        const CliRun run = run_cli(args);
        EXPECT_EQ(run.exit_code, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}
