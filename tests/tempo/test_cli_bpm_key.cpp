#include "support/tempo_fixtures.h"
#include "support/test_support.h"

#include <sndfile.h>

#include <gtest/gtest.h>

using selvane::test::run_cli;

TEST(CliBpmKey, PrintsOneTabSeparatedLinePerFile)
{
    const QString dir = selvane::test::make_temp_dir(QStringLiteral("cli-bpm"));
    const selvane::test::SynthTrack track{44100, 2, 6.0, 120, {45, 57, 60, 64}};
    const QString music = dir + QStringLiteral("/Музыка – Café 'Live' 🎶.wav");
    selvane::test::write_audio(music, selvane::test::synth_frames(track), 2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const QString silent = dir + QStringLiteral("/Silence: leise.wav");
    selvane::test::write_audio(silent, std::vector<std::int16_t>(44100, 0), 1, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    const auto ok = run_cli({QStringLiteral("bpm-key"), music, silent});
    EXPECT_EQ(ok.exit_code, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out, music + QStringLiteral("\t120\tAm\t8A\n") + silent + QStringLiteral("\t\t\t\n"));
    EXPECT_TRUE(ok.err.isEmpty()) << ok.err.toStdString();

    const QString missing = dir + QStringLiteral("/Fehlt – Ёж.mp3");
    const auto partly = run_cli({QStringLiteral("bpm-key"), missing, music});
    EXPECT_EQ(partly.exit_code, 1);
    EXPECT_EQ(partly.out, music + QStringLiteral("\t120\tAm\t8A\n"));
    EXPECT_TRUE(partly.err.contains(missing)) << partly.err.toStdString();

    // A folder stands for its audio files, as the tag editor loads them
    // (the WAV files, in name order).
    const auto folder = run_cli({QStringLiteral("bpm-key"), dir});
    EXPECT_EQ(folder.exit_code, 0) << folder.err.toStdString();
    EXPECT_EQ(folder.out.count(QLatin1Char('\n')), 2) << folder.out.toStdString();
    EXPECT_TRUE(folder.out.contains(music + QStringLiteral("\t120\tAm\t8A\n"))) << folder.out.toStdString();

    const auto none = run_cli({QStringLiteral("bpm-key")});
    EXPECT_EQ(none.exit_code, 2);
}
