#include "audio/tempo_key.h"
#include "audio/tools.h"
#include "support/mutagen_view.h"
#include "support/tempo_fixtures.h"
#include "support/test_support.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace selvane;
using selvane::test::DrumTrack;

namespace {

// Kick drum tracks of a known tempo, as a DJ's crate names them: a kick on
// every beat, alone or under a snare on two and four. With the snare the
// autocorrelation peaks on two beats (a 160 BPM track beats at 80 there),
// without it on the beat itself.
class DrumCrate {
public:
    QString path(double bpm, bool backbeat)
    {
        const auto at = std::make_pair(bpm, backbeat);
        const auto found = paths_.find(at);
        if (found != paths_.end())
            return found->second;
        DrumTrack track;
        track.bpm = bpm;
        track.backbeat = backbeat;
        const QString path = dir_ + QStringLiteral("/%1 – Ночной Kick 🥁 %2 BPM.wav")
                                        .arg(backbeat ? QStringLiteral("Snare") : QStringLiteral("Kick"))
                                        .arg(bpm);
        selvane::test::write_audio(path, selvane::test::drum_frames(track), track.channels, track.rate,
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        paths_.emplace(at, path);
        return path;
    }
    const QString& dir() const { return dir_; }

private:
    QString dir_ = selvane::test::make_temp_dir(QStringLiteral("tempo-ranges"));
    std::map<std::pair<double, bool>, QString> paths_;
};

struct RangeRow {
    TempoRange range;
    double bpm;
    int shown;
};

// Every range offered (the command line's --tempo-range, the Analysis card)
// at its lower bound, its middle and its upper bound, which stay as they
// are, and a little outside it either way, folded in once.
const RangeRow RANGE_ROWS[] = {
    {{80, 160}, 80, 80},    {{80, 160}, 120, 120},   {{80, 160}, 160, 160},
    {{80, 160}, 78, 156},   {{80, 160}, 162, 81},
    {{70, 140}, 70, 70},    {{70, 140}, 105, 105},   {{70, 140}, 140, 140},
    {{70, 140}, 68, 136},   {{70, 140}, 142, 71},
    {{88, 175}, 88, 88},    {{88, 175}, 132, 132},   {{88, 175}, 175, 175},
    {{88, 175}, 86, 172},   {{88, 175}, 178, 89},
    {{100, 200}, 100, 100}, {{100, 200}, 150, 150},  {{100, 200}, 200, 200},
    {{100, 200}, 90, 180},  {{100, 200}, 98, 196},   {{100, 200}, 202, 101},
};

} // namespace

TEST(TempoRanges, EveryOfferedRangeKeepsItsBoundsAndMiddle)
{
    std::set<std::tuple<int, int, double>> covered;
    for (const RangeRow& row : RANGE_ROWS)
        covered.insert({row.range.low, row.range.high, row.bpm});
    for (const TempoRange& r : TEMPO_RANGES) {
        EXPECT_TRUE(covered.count({r.low, r.high, double(r.low)})) << r.text().toStdString();
        EXPECT_TRUE(covered.count({r.low, r.high, double(r.high)})) << r.text().toStdString();
        EXPECT_TRUE(covered.count({r.low, r.high, std::round((r.low + r.high) / 2.0)})) << r.text().toStdString();
    }

    DrumCrate crate;
    for (const RangeRow& row : RANGE_ROWS) {
        for (const bool backbeat : {false, true}) {
            const QString path = crate.path(row.bpm, backbeat);
            EXPECT_EQ(_detect_bpm(path, ANALYSIS_SECONDS, row.range), QString::number(row.shown))
                << row.range.text().toStdString() << " " << path.toStdString();
        }
    }
}

// The estimate itself, before any fold, is within a tenth of a BPM of the
// beat the autocorrelation peaks on (the beat, or two beats under a snare):
// doubled, it still rounds to the track's own tempo (90 BPM read as 90.4
// would show as 181 in 100-200).
TEST(TempoRanges, EstimatesAreWithinATenthOfABpm)
{
    for (double bpm = 60.0; bpm <= 200.0; bpm += 6.5) {
        for (const bool backbeat : {false, true}) {
            DrumTrack track;
            track.bpm = bpm;
            track.backbeat = backbeat;
            track.channels = 1;
            const std::vector<float> frames = selvane::test::drum_frames(track);
            const auto signal = analysis_signal_of(MonoAudio{frames, track.rate});
            ASSERT_TRUE(signal.has_value());
            const auto estimate = tempo_estimate(onset_strength(*signal));
            ASSERT_TRUE(estimate.has_value()) << bpm;
            const double beat = std::abs(estimate->bpm - bpm) < std::abs(estimate->bpm - bpm / 2) ? bpm : bpm / 2;
            EXPECT_NEAR(estimate->bpm, beat, 0.1) << bpm << (backbeat ? " with snare" : " kick only");
            // A snare on every other beat makes half the peak's lag strong;
            // a kick alone on the beat leaves nothing between two beats.
            if (beat == bpm)
                EXPECT_LT(estimate->half_strength, 0.1) << bpm;
            else
                EXPECT_GT(estimate->half_strength, 0.5) << bpm;
        }
    }
}

TEST(TempoRanges, TheDoubleIsChosenOnlyOnTheLowerBoundOfAWholeOctave)
{
    struct Case {
        TempoRange range;
        double in;
        bool prefer_double;
        double out;
    };
    const Case cases[] = {
        {{100, 200}, 100.0, false, 100.0}, {{100, 200}, 100.0, true, 200.0}, {{100, 200}, 99.7, true, 199.4},
        {{80, 160}, 79.6, true, 159.2},    {{80, 160}, 80.2, true, 160.4},   {{80, 160}, 120.0, true, 120.0},
        {{80, 160}, 160.0, true, 160.0},   {{70, 140}, 70.0, true, 140.0},   {{70, 140}, 70.0, false, 70.0},
        // 87.6 shows as 88 and 175.2 as 175: both inside 88-175. 87.8
        // doubled shows as 176, outside, and stays.
        {{88, 175}, 87.6, true, 175.2},    {{88, 175}, 87.8, true, 87.8},    {{88, 175}, 87.6, false, 87.6},
        // Outside the range the fold decides alone.
        {{100, 200}, 90.0, false, 180.0},  {{100, 200}, 90.0, true, 180.0},  {{80, 160}, 170.0, true, 85.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(fold_octave(c.in, c.range, c.prefer_double), c.out)
            << c.range.text().toStdString() << " " << c.in << " " << c.prefer_double;
}

// What a DJ saw: in 100-200 a 100 BPM track came out as 200 and a 90 BPM one
// as 181, which "Detect BPM + Key" wrote into the file. MP3s as ffmpeg makes
// them, read back through mutagen after the save.
TEST(TempoRanges, CommandLineWritesTheTempoOfTheChosenRange)
{
    const QString ffmpeg = _find_ffmpeg();
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "no ffmpeg to make an MP3 with";
    DrumCrate crate;
    const struct {
        double bpm;
        bool backbeat;
        const char* name;
        const char* shown;
    } tracks[] = {
        {100, true, "Café Olé – Warm-up 100.mp3", "100"},
        {90, false, "Дискотека 'Ёлка' 90 (Dub).mp3", "180"},
        {200, true, "Hardcore: \"200\" 🎧.mp3", "200"},
    };
    QStringList paths;
    for (const auto& t : tracks) {
        const QString mp3 = crate.dir() + QLatin1Char('/') + QString::fromUtf8(t.name);
        const ToolResult r = run_tool(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                               crate.path(t.bpm, t.backbeat), QStringLiteral("-b:a"),
                                               QStringLiteral("192k"), mp3});
        ASSERT_EQ(r.exit_code, 0) << r.err_text().toStdString();
        paths << mp3;
    }

    QStringList args{QStringLiteral("bpm-key"), QStringLiteral("--tempo-range"), QStringLiteral("100-200")};
    const auto shown = selvane::test::run_cli(args + paths);
    ASSERT_EQ(shown.exit_code, 0) << shown.err.toStdString();
    const QStringList lines = shown.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), paths.size()) << shown.out.toStdString();
    for (qsizetype i = 0; i < paths.size(); ++i)
        EXPECT_EQ(lines[i].section(QLatin1Char('\t'), 0, 1), paths[i] + QLatin1Char('\t') + tracks[i].shown);

    const auto written = selvane::test::run_cli(args + QStringList{QStringLiteral("--write")} + paths);
    ASSERT_EQ(written.exit_code, 0) << written.out.toStdString() << written.err.toStdString();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const auto view = selvane::test::mutagen_view(paths[i]);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(selvane::test::mutagen_frame_text(*view, QStringLiteral("TBPM")),
                  QStringList{QString::fromUtf8(tracks[i].shown)})
            << paths[i].toStdString();
    }
}
