// The collection tools that write tags: ReplayGain and "analyse all".
#include "analysis_fixtures.h"

#include "audio/batch_job.h"
#include "editor/logic/analyse_all.h"
#include "audio/audio_decode.h"
#include "audio/measure.h"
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

#include <algorithm>
#include <cmath>
#include <limits>

using namespace selvane;
using namespace selvane::test;

namespace {

// Runs the batch operations that measure audio and write the result into tags, and checks the
// files, logs and counts they leave behind. The fixtures build signals in memory, write them to
// temp folders, in some cases encode them with ffmpeg, and give them known tags and covers.
// run_logged passes an operation to run_file_job and collects the log, while a WriteTally gathers
// the counts that the summaries are made from afterwards. Expected texts are German, because these
// tests do not switch the language. Tests that need ffmpeg for their fixtures or reference values
// skip without it; others leave out the MP3 file.
constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
const QString kFfmpeg = QStringLiteral("/usr/bin/ffmpeg");

// Looks at the one fixed path and not at PATH, so an ffmpeg installed elsewhere counts as absent.
bool have_ffmpeg()
{
    return QFile::exists(kFfmpeg);
}

// Runs a per-file operation over `files` and returns the whole log.
QString run_logged(const QStringList& files, const FileOperation& op, int workers = 0)
{
    QString log;
    FileJobOptions options;
    options.workers = workers;
    // The sink appends to a plain string without a lock, so it relies on run_file_job calling it
    // one call at a time, also with several workers, and on the job being over when the call
    // returns.
    run_file_job(files, op, [&log](const QString& t) { log += t; }, {}, options);
    return log;
}

// A quiet tone in 16 bits with a few samples at full scale, both ways.
QString clicks_wav(const QString& dir)
{
    const QString path = dir + QStringLiteral("/Klicks – Щелчки.wav");
    Signal signal = sine(3.0, 0.05);
    // Single samples stand out of a tone with amplitude 0.05, so a peak taken from averages or
    // from a thinned-out signal would end up far below full scale.
    signal.samples[1000] = 1.0;
    signal.samples[40001] = -1.0;
    signal.samples[90000] = 1.0;
    write_sound(path, signal, kWav16);
    return path;
}

// An MP3 of a square wave just below full scale: the encoder cuts its
// harmonics, so the decode rings past 1.0 at every edge.
QString overshooting_mp3(const QString& dir)
{
    // An amplitude of zero gives a silent buffer with the right length and channel count, which
    // the loop then fills.
    Signal square = sine(3.0, 0.0);
    const std::size_t channels = static_cast<std::size_t>(square.channels);
    // Samples are interleaved, so i / channels is the frame number and all channels of a frame get
    // the same value. One period has 200 frames: 0 to 99 are at 0.98, 100 to 199 at -0.98. With
    // two channels, i = 199 is frame 99 and still high, i = 200 is frame 100 and low.
    for (std::size_t i = 0; i < square.samples.size(); ++i)
        square.samples[i] = (i / channels) % 200 < 100 ? 0.98 : -0.98;
    const QString wav = dir + QStringLiteral("/square.wav");
    write_sound(wav, square, kFloatWav);
    const QString mp3 = dir + QStringLiteral("/Übersteuert: Square 🔊.mp3");
    // The "file:" prefix names the protocol outright, so ffmpeg takes everything after it as a
    // path, whatever colons the file name holds.
    ffmpeg({QStringLiteral("-i"), QStringLiteral("file:") + wav, QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
            QStringLiteral("-b:a"), QStringLiteral("192k"), QStringLiteral("file:") + mp3});
    return mp3;
}

// The largest absolute sample of ffmpeg's own 32-bit float decode.
double float_decode_peak(const QString& path)
{
    double peak = 0;
    // Each sample is widened to double before the comparison. Nothing is clipped, so values above
    // 1.0 survive, and an empty decode gives 0.
    for (const float s : ffmpeg_decode_f32(QStringLiteral("file:") + path))
        peak = std::max(peak, std::fabs(static_cast<double>(s)));
    return peak;
}

// A failed ASSERT returns from this helper, not from the test that called it; the test is marked
// as failed but goes on with a file that lacks its tags.
void tag(const QString& path, const TagRecord& record, const Cover& cover)
{
    ASSERT_EQ(write_tags(path, record, cover), SAVED_TEXT) << path.toStdString();
}

// The tempo of 99 is deliberately different from what the analysis finds in the test signals, so a
// replaced value shows. The comment is a field no operation here writes and has to survive each of
// them.
const TagRecord kRecord{{QStringLiteral("title"), QStringLiteral("Nuit Blanche – Ночь")},
                        {QStringLiteral("artist"), QStringLiteral("DJ Café 🎧")},
                        {QStringLiteral("bpm"), QStringLiteral("99")},
                        {QStringLiteral("comment"), QStringLiteral("keep me")}};

// An AAC file in an MP4 container: libsndfile cannot open it, so it is the
// kind of file only ffmpeg decodes.
QString aac_m4a(const QString& dir)
{
    const QString wav = dir + QStringLiteral("/aac-source.wav");
    write_sound(wav, sine(3.0, 0.2), kWav16);
    const QString m4a = dir + QStringLiteral("/Ночь – AAC.m4a");
    // No container is given, so ffmpeg chooses it by the .m4a ending.
    ffmpeg({QStringLiteral("-i"), QStringLiteral("file:") + wav, QStringLiteral("-c:a"), QStringLiteral("aac"),
            QStringLiteral("file:") + m4a});
    return m4a;
}

} // namespace

TEST(ReplayGainTexts, GainAndPeakFormats)
{
    // The gain is the reference minus the measured loudness; the first two rows tie the reference
    // to -18, as -18 + 14 is -4 and -18 + 20.5 is +2.5. The sign is that of the value before
    // rounding: -0.001 gives "-0.00 dB" while 0.004 gives "+0.00 dB". Negative zero counts as zero
    // and gets a plus.
    const struct {
        double gain;
        const char* text;
    } gains[] = {
        {RG_REF - -14.0, "-4.00 dB"}, {RG_REF - -20.5, "+2.50 dB"}, {4.23, "+4.23 dB"},  {-2.1, "-2.10 dB"},
        {0.0, "+0.00 dB"},            {-0.0, "+0.00 dB"},           {-0.001, "-0.00 dB"}, {0.004, "+0.00 dB"},
        {12.345678, "+12.35 dB"},     {-30.0, "-30.00 dB"},
    };
    for (const auto& c : gains)
        EXPECT_EQ(rg_gain_text(c.gain), QString::fromUtf8(c.text)) << c.gain;

    // Six decimals, rounded and not cut: 1.2345678 becomes 1.234568. The float 1.08f is slightly
    // off 1.08 once widened to double, which must not show in the text. 32767 / 32768 is
    // 0.99996948 and has to stay visibly below 1.
    const struct {
        double peak;
        const char* text;
    } peaks[] = {{0.988553, "0.988553"}, {1.0, "1.000000"},   {0.0, "0.000000"},
                 {0.5, "0.500000"},      {1.08f, "1.080000"}, {32767.0 / 32768.0, "0.999969"},
                 {1.2345678, "1.234568"}};
    for (const auto& c : peaks)
        EXPECT_EQ(rg_peak_text(c.peak), QString::fromUtf8(c.text)) << c.peak;
    // The log shows the peak with four decimals, 0.988553 as 0.9886, while the tag holds six.
    EXPECT_EQ(replaygain_ok_line(QStringLiteral("a.mp3"), 4.23, 0.988553),
              QStringLiteral("  ✓ a.mp3: +4.23 dB | Peak 0.9886\n"));
    EXPECT_EQ(prepare_ok_line(QStringLiteral("a.mp3"), {QStringLiteral("128"), QStringLiteral("Am")}, -4.0, 1.08),
              QStringLiteral("  ✓ a.mp3  (BPM 128, Tonart Am) | -4.00 dB | Peak 1.0800\n"));
    // Without tempo and key the bracket goes away and the line takes the same form as ReplayGain's
    // own.
    EXPECT_EQ(prepare_ok_line(QStringLiteral("a.mp3"), {}, 4.23, 0.988553),
              QStringLiteral("  ✓ a.mp3: +4.23 dB | Peak 0.9886\n"));
}

// The written peak is the largest absolute sample of a 32-bit float decode
// (ffmpeg's own or libsndfile's, which agree), whichever way the file is
// read; a file only ffmpeg decodes fails without it and keeps its bytes.
TEST(ReplayGainPeak, IsTheLargestSampleOfTheDecode)
{
    // Without ffmpeg neither the MP3 and M4A files nor the reference peaks could be made.
    if (!have_ffmpeg())
        GTEST_SKIP() << "the reference decode needs ffmpeg";
    const QString dir = make_temp_dir(QStringLiteral("rg-peak"));
    const QString clicks = clicks_wav(dir);
    const QString over = dir + QStringLiteral("/Über Null – Пик.wav");
    Signal loud = sine(3.0, 0.3);
    // A float WAV can hold a sample above 1.0 as it is, so this file overshoots without any
    // encoder being involved.
    loud.samples[60001] = 1.08;
    write_sound(over, loud, kFloatWav);
    const QString mp3 = overshooting_mp3(dir);
    const QString m4a = aac_m4a(dir);

    // Each source appears twice, with the path of ffmpeg and with an empty one. The readable files
    // must give the same outcome both ways; the M4A fails both ways, but with a different reason.
    const struct {
        QString source;
        QString ffmpeg;
        bool overshoots;
        const char* failure; // nullptr: written
    } cases[] = {
        {clicks, kFfmpeg, false, nullptr}, {clicks, QString(), false, nullptr},
        {over, kFfmpeg, true, nullptr},    {over, QString(), true, nullptr},
        {mp3, kFfmpeg, true, nullptr},     {mp3, QString(), true, nullptr},
        {m4a, kFfmpeg, false, "Format nicht unterstützt"},
        {m4a, QString(), false, "ffmpeg nicht gefunden"},
    };
    for (const auto& c : cases) {
        const QString name = QFileInfo(c.source).fileName();
        SCOPED_TRACE(name.toStdString() + (c.ffmpeg.isEmpty() ? " without ffmpeg" : " with ffmpeg"));
        // Each case works on a fresh copy, so tags written by an earlier one cannot stand in for a
        // result that was not written. The name is kept because the log repeats it.
        const QString path = make_temp_dir(QStringLiteral("rg-case")) + QLatin1Char('/') + name;
        ASSERT_TRUE(QFile::copy(c.source, path));
        const QByteArray before = read_file(path);
        WriteTally tally;
        // The tally is captured by reference, which holds because run_logged does not return
        // before the job has ended.
        const QString log = run_logged({path}, [&](const QString& p, const LogSink& l) {
            return replaygain_file(p, c.ffmpeg, l, tally);
        });
        if (c.failure) {
            EXPECT_EQ(log, QStringLiteral("[1/1]   ✗ ") + name + QStringLiteral(": ") + QString::fromUtf8(c.failure) +
                               QLatin1Char('\n'));
            EXPECT_EQ(tally.errors(), 1);
            // A failure must leave the file as it was, byte for byte.
            EXPECT_EQ(read_file(path), before);
        } else {
            const QString text = read_tags(path).value(QStringLiteral("rg_peak"));
            // Reading the number and formatting it again gives the same text just when it already
            // had six decimals.
            EXPECT_EQ(text, rg_peak_text(text.toDouble())); // six decimals
            // Measured against the untouched source with a small tolerance, as the file may have
            // been decoded by another library than the reference.
            EXPECT_NEAR(text.toDouble(), float_decode_peak(c.source), 0.001);
            // Guards against a decode that clips: a peak cut off at 1.0 would turn the
            // overshooting files into ordinary ones.
            EXPECT_EQ(text.toDouble() > 1.0, c.overshoots) << text.toStdString();
            EXPECT_TRUE(log.endsWith(QStringLiteral(" | Peak ") + QString::number(text.toDouble(), 'f', 4) +
                                     QLatin1Char('\n')))
                << log.toStdString();
        }
    }
}

TEST(ReplayGainFiles, WritesGainAndPeakKeepingTagsAndCover)
{
    const QString dir = make_temp_dir(QStringLiteral("rg-files"));
    // The loudness is set so that the gains come out as round numbers: -18 + 20.5 = +2.50 dB here
    // and -18 + 14 = -4.00 dB for the loud one.
    const QString quiet = tone_at(dir, QStringLiteral("Leise: \"Ambient\" – Тихо.wav"), -20.5);
    const QString loud = tone_at(dir, QStringLiteral("Laut – Niño’s Edit 🔊.wav"), -14.0);
    // One file starts with tags and a cover, the other with neither, so the test covers both
    // keeping what is there and adding nothing else.
    tag(quiet, kRecord, png_image());
    tag(loud, {}, std::nullopt);

    // Peaks are read before the run, so the expected values do not depend on the files the
    // operation has rewritten.
    const double quiet_peak = sample_peak(quiet);
    const double loud_peak = sample_peak(loud);

    // The operation shares ownership of the tally, and the test reads the counts from the same
    // object once the job is done.
    const auto tally = std::make_shared<WriteTally>();
    const QString log = run_logged({quiet, loud}, replaygain_operation(tally, QString()));
    EXPECT_EQ(log, QStringLiteral("[1/2]   ✓ Leise: \"Ambient\" – Тихо.wav: +2.50 dB | Peak %1\n"
                                  "[2/2]   ✓ Laut – Niño’s Edit 🔊.wav: -4.00 dB | Peak %2\n")
                       .arg(QString::number(quiet_peak, 'f', 4), QString::number(loud_peak, 'f', 4)));
    EXPECT_EQ(tally->ok(), 2);
    EXPECT_EQ(tally->errors(), 0);
    EXPECT_EQ(replaygain_summary(*tally), QStringLiteral("\nFertig — 2 Datei(en)\n"));

    // Compares the whole record, so a field that was lost or added by accident fails as well as a
    // wrong gain.
    TagRecord want = kRecord;
    want.insert(QStringLiteral("rg_gain"), QStringLiteral("+2.50 dB"));
    want.insert(QStringLiteral("rg_peak"), rg_peak_text(quiet_peak));
    EXPECT_EQ(read_tags(quiet), want);
    EXPECT_EQ(read_cover(quiet), Cover(png_image()));
    EXPECT_EQ(read_tags(loud).value(QStringLiteral("rg_gain")), QStringLiteral("-4.00 dB"));
    EXPECT_EQ(read_tags(loud).value(QStringLiteral("rg_peak")), rg_peak_text(loud_peak));
    // A file without a cover must not gain one by being rewritten.
    EXPECT_EQ(read_cover(loud), Cover());
}

TEST(ReplayGainFiles, FailuresAreLoggedCountedAndLeaveTheFileAlone)
{
    const QString dir = make_temp_dir(QStringLiteral("rg-fail"));
    // Decodes without trouble but has no measurable loudness, and so no gain could be computed
    // from it.
    const QString silent = dir + QStringLiteral("/Тишина 🤫.wav");
    write_sound(silent, silence(3.0), kWav16);
    tag(silent, kRecord, jpeg_image());
    const QString empty = dir + QStringLiteral("/Leer – 'Nichts'.wav");
    // A WAV file with a valid header and no samples at all, which is told apart from silence.
    write_sound(empty, Signal{}, kWav16);
    // A sound file that can be decoded and measured, yet is refused by its format. The track pass
    // test below reads the same kind of file without a problem.
    const QString flac = tone_at(dir, QStringLiteral("Verlustfrei – Ёлка.flac"), -12.0,
                                 SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const QString text = dir + QStringLiteral("/Notizen.wav");
    write_file(text, "not audio\n");
    const QStringList files{silent, empty, flac, text};
    // The bytes are taken after the tags were set, so they are the state right before the run.
    QHash<QString, QByteArray> before;
    for (const QString& f : files)
        before.insert(f, read_file(f));

    WriteTally tally;
    const QString log = run_logged(files, [&](const QString& p, const LogSink& l) {
        return replaygain_file(p, QString(), l, tally);
    });
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Has to be an ASSERT, since the lines are accessed by index right after it.
    ASSERT_EQ(lines.size(), 4) << log.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("[1/4]   ✗ Тишина 🤫.wav: Stille — keine Lautheit messbar, ReplayGain nicht "
                                       "geschrieben"));
    EXPECT_EQ(lines[1], QStringLiteral("[2/4]   ✗ Leer – 'Nichts'.wav: Leere Datei"));
    EXPECT_EQ(lines[2], QStringLiteral("[3/4]   ✗ Verlustfrei – Ёлка.flac: Format nicht unterstützt"));
    // The rest of the line is the reason given by the reader, so just the part in front of it is
    // compared.
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("[4/4]   ✗ Notizen.wav: Datei nicht lesbar: "))) << log.toStdString();
    EXPECT_EQ(tally.ok(), 0);
    EXPECT_EQ(tally.errors(), 4);
    // The list of written files must agree with the counts: no success, no entry.
    EXPECT_TRUE(tally.written().isEmpty());
    EXPECT_EQ(replaygain_summary(tally), QStringLiteral("\nFertig — 0 Datei(en), 4 Fehler\n"));
    // Covers the tagged silent file too: its old tags and cover stay, with no partial gain or peak
    // added.
    for (const QString& f : files)
        EXPECT_EQ(read_file(f), before.value(f)) << f.toStdString();
}

TEST(AnalyseAll, WritesTempoAndKeyOnlyWhereFound)
{
    const QString dir = make_temp_dir(QStringLiteral("analyse-all"));
    const QString music = click_wav(dir, QStringLiteral("Café del Mar – Niño’s \"Edit\".wav"));
    tag(music, kRecord, png_image());
    // Silence is the case without a result: nothing can be found, yet nothing has gone wrong.
    const QString silent = dir + QStringLiteral("/Ночь – Тишина.wav");
    write_sound(silent, silence(3.0), kWav16);
    tag(silent, kRecord, png_image());
    const QString flac = dir + QStringLiteral("/東京 Nights 🎧.flac");
    write_audio(flac, synth_frames({44100, 2, 4.0, 120, {48, 60, 64, 67}}), 2, 44100,
                SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const QByteArray silent_before = read_file(silent);

    const auto tally = std::make_shared<WriteTally>();
    // The three files stand for the three outcomes, in this order: written, no result, and failed.
    const QString log = run_logged({music, silent, flac}, analyse_all_operation(tally));
    EXPECT_EQ(log, QStringLiteral("[1/3]   ✓ Café del Mar – Niño’s \"Edit\".wav  (BPM 120, Tonart C)\n"
                                  "[2/3]   — Ночь – Тишина.wav: kein Ergebnis\n"
                                  "[3/3]   ✗ 東京 Nights 🎧.flac: Format nicht unterstützt\n"));
    // The silent file appears in neither number, so the two counts add up to two for three files.
    EXPECT_EQ(analyse_all_summary(*tally), QStringLiteral("\nFertig — 1 analysiert, 1 Fehler"));
    EXPECT_EQ(tally->written(), QStringList{music});

    // The old tempo of 99 is replaced by 120 and the key is new; title, artist and comment have to
    // come through unchanged.
    TagRecord want = kRecord;
    want.insert(QStringLiteral("bpm"), QStringLiteral("120"));
    want.insert(QStringLiteral("key"), QStringLiteral("C"));
    EXPECT_EQ(read_tags(music), want);
    EXPECT_EQ(read_cover(music), Cover(png_image()));
    // No result means no save: the file keeps its bytes and its old tempo.
    EXPECT_EQ(read_file(silent), silent_before);

    // Only the part found replaces a value; the other stays.
    EXPECT_EQ(analyse_ok_line(QStringLiteral("a.mp3"), {QString(), QStringLiteral("Am")}),
              QStringLiteral("  ✓ a.mp3  (Tonart Am)\n"));
    EXPECT_EQ(analyse_ok_line(QStringLiteral("a.mp3"), {QStringLiteral("128"), QString()}),
              QStringLiteral("  ✓ a.mp3  (BPM 128)\n"));
}

// One decode serves both measures: the prefix holds the very samples the
// tempo and key analysis reads for itself, and the levels are those of the
// whole file as ReplayGain measures it.
TEST(TrackPass, PrefixIsWhatTheAnalysisReadsAndLevelsAreTheWholeFiles)
{
    if (!have_ffmpeg())
        GTEST_SKIP() << "the MP3 and M4A fixtures need ffmpeg";
    const QString dir = make_temp_dir(QStringLiteral("track-pass"));
    const QString wav16 = dir + QStringLiteral("/Stereo – Ночь.wav");
    write_audio(wav16, synth_frames({44100, 2, 4.0, 124, {45, 57, 60, 64}}), 2, 44100, kWav16);
    const QString wav24 = dir + QStringLiteral("/Mono: 24 Bit.wav");
    write_audio(wav24, synth_frames({48000, 1, 2.0, 128, {50, 62}}), 1, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const QString flac = tone_at(dir, QStringLiteral("Verlustfrei – Ёлка.flac"), -12.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const QString mp3 = overshooting_mp3(dir);
    const QString m4a = aac_m4a(dir);

    // The prefix is 2.5 seconds, so files at 44100 Hz give 2.5 * 44100 = 110250 frames. The 24-bit
    // file lasts just 2 seconds at 48000 Hz, so its prefix ends with the file at 96000. The
    // samples are mono, so their number is the number of frames.
    const struct {
        QString path;
        std::size_t prefix_frames; // 0: no prefix, the file goes through ffmpeg
    } cases[] = {{wav16, 110250}, {wav24, 96000}, {flac, 110250}, {mp3, 110250}, {m4a, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QFileInfo(c.path).fileName().toStdString());
        const TrackPass pass = measure_track(c.path, kFfmpeg, 2.5);
        const std::optional<MonoAudio> read = read_mono_prefix(c.path, 2.5);
        // Where libsndfile cannot open the file there is no prefix from either function, but the
        // levels still arrive through ffmpeg and have to equal a direct measurement with it.
        if (c.prefix_frames == 0) {
            EXPECT_FALSE(pass.prefix);
            EXPECT_FALSE(read);
            EXPECT_EQ(pass.levels.loudness, measure_with_tool(kFfmpeg, c.path).measured.loudness);
            continue;
        }
        // Both values are dereferenced below, so the test must stop here if one is missing.
        ASSERT_TRUE(pass.prefix && read);
        EXPECT_EQ(pass.prefix->sample_rate, read->sample_rate);
        EXPECT_EQ(pass.prefix->samples.size(), c.prefix_frames);
        // Exact equality and no tolerance: tempo and key found from this prefix must be the ones
        // the separate analysis would find.
        EXPECT_TRUE(pass.prefix->samples == read->samples);
        // Picks the reference by how ReplayGain would read the file. If that happens in the
        // process, the same decoder is behind both sides and the levels must match exactly;
        // otherwise the reference is ffmpeg and small differences are allowed.
        if (read_in_process(c.path)) {
            const Measurement whole = measure_audio(c.path, QString());
            EXPECT_EQ(pass.levels.loudness, whole.loudness);
            EXPECT_EQ(pass.levels.raw_peak, whole.raw_peak);
            EXPECT_EQ(pass.levels.frames, whole.frames);
        } else {
            // libsndfile's MP3 decode and ffmpeg's agree far below what the
            // tags show.
            const Measurement tool = measure_with_tool(kFfmpeg, c.path).measured;
            EXPECT_NEAR(pass.levels.loudness, tool.loudness, 0.001);
            EXPECT_NEAR(pass.levels.raw_peak, tool.raw_peak, 1e-5);
            EXPECT_EQ(pass.levels.frames, tool.frames);
        }
    }
}

// One decode and one save give the tags that "analyse all" and ReplayGain
// write one after the other, with either choice of notation and range.
TEST(Prepare, WritesWhatAnalyseAllThenReplayGainWrite)
{
    const QString base = make_temp_dir(QStringLiteral("prepare"));
    // The checks further down rely on these positions: 0 is the tagged music file, 2 the silent
    // one and 3 the FLAC file. New names belong at the end.
    QStringList names{QStringLiteral("Café del Mar – Niño’s \"Edit\".wav"), QStringLiteral("Mono: 24 Bit – Ёж.wav"),
                      QStringLiteral("Тишина 🤫.wav"), QStringLiteral("東京 Nights.flac")};
    write_audio(base + QLatin1Char('/') + names[0], synth_frames({44100, 2, 4.0, 120, {48, 60, 64, 67}}), 2, 44100,
                kWav16);
    tag(base + QLatin1Char('/') + names[0], kRecord, png_image());
    write_audio(base + QLatin1Char('/') + names[1], synth_frames({48000, 1, 3.0, 126, {45, 57, 60, 64}}), 1, 48000,
                SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    write_sound(base + QLatin1Char('/') + names[2], silence(2.0), kWav16);
    tag(base + QLatin1Char('/') + names[2], kRecord, jpeg_image());
    write_audio(base + QLatin1Char('/') + names[3], synth_frames({44100, 2, 3.0, 120, {48, 60}}), 2, 44100,
                SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // The MP3 goes last, so the fixed positions stay valid. It makes five files with ffmpeg and
    // four without, which is why later checks use names.size().
    if (have_ffmpeg()) {
        const QString mp3 = overshooting_mp3(base);
        tag(mp3, kRecord, jpeg_image());
        names << QFileInfo(mp3).fileName();
    }
    // Gives each run its own set of untouched files under the same names. It captures names by
    // reference, so it has to be called after the list is complete.
    const auto copies = [&](const QString& label) {
        const QString dir = make_temp_dir(label);
        QStringList files;
        for (const QString& n : names) {
            EXPECT_TRUE(QFile::copy(base + QLatin1Char('/') + n, dir + QLatin1Char('/') + n));
            files << dir + QLatin1Char('/') + n;
        }
        return files;
    };
    const QString ffmpeg = have_ffmpeg() ? kFfmpeg : QString();
    // The default choice and one that changes both settings. 120 BPM lies inside 88 to 175, so the
    // expected tempo is the same for both and just the key's notation differs.
    const AnalysisPrefs choices[] = {{}, {KeyNotation::Camelot, {88, 175}}};
    for (const AnalysisPrefs& prefs : choices) {
        SCOPED_TRACE(prefs.range.text().toStdString());
        const QStringList once = copies(QStringLiteral("once"));
        const QStringList twice = copies(QStringLiteral("twice"));
        const QByteArray silent_before = read_file(once[2]);

        const auto tally = std::make_shared<WriteTally>();
        const QString log = run_logged(once, prepare_operation(tally, ffmpeg, prefs));
        // The two single operations run one after the other on the second set, so that the
        // ReplayGain pass has to keep the tempo and key written before it.
        run_logged(twice, analyse_all_operation(std::make_shared<WriteTally>(), prefs));
        run_logged(twice, replaygain_operation(std::make_shared<WriteTally>(), ffmpeg));

        // Includes the files that fail: both ways must leave the same tags behind there as well.
        for (qsizetype i = 0; i < once.size(); ++i) {
            EXPECT_EQ(read_tags(once[i]), read_tags(twice[i])) << names[i].toStdString();
            EXPECT_EQ(read_cover(once[i]), read_cover(twice[i])) << names[i].toStdString();
        }
        const TagRecord first = read_tags(once[0]);
        EXPECT_EQ(first.value(QStringLiteral("bpm")), QStringLiteral("120"));
        // The key of C reads 8B in Camelot notation.
        EXPECT_EQ(first.value(QStringLiteral("key")), prefs.notation == KeyNotation::Camelot ? QStringLiteral("8B")
                                                                                              : QStringLiteral("C"));
        EXPECT_EQ(first.value(QStringLiteral("comment")), QStringLiteral("keep me"));
        EXPECT_FALSE(first.value(QStringLiteral("rg_gain")).isEmpty());
        // The expected line is put together from the tags read back, so the log has to report what
        // was really written. The name is added after arg() has filled in the number, so a percent
        // sign in a name could not disturb it.
        EXPECT_TRUE(log.startsWith(QStringLiteral("[1/%1]   ✓ ").arg(names.size()) + names[0] + QStringLiteral("  (BPM 120, Tonart ") +
                                   first.value(QStringLiteral("key")) + QStringLiteral(") | ") +
                                   first.value(QStringLiteral("rg_gain")) + QStringLiteral(" | Peak ")))
            << log.toStdString();
        EXPECT_TRUE(log.contains(names[2] + QStringLiteral(": Stille — keine Lautheit messbar")));
        EXPECT_TRUE(log.contains(names[3] + QStringLiteral(": Format nicht unterstützt")));
        // Although the analysis alone would merely find nothing in silence, here the missing
        // loudness makes it a failure, and the file is not touched.
        EXPECT_EQ(read_file(once[2]), silent_before);
        // The silent file and the FLAC file. All others succeed: three of five with the MP3, two
        // of four without it.
        EXPECT_EQ(tally->errors(), 2);
        EXPECT_EQ(tally->ok(), names.size() - 2);
        EXPECT_EQ(prepare_summary(*tally), QStringLiteral("\nFertig — %1 vorbereitet, 2 Fehler\n").arg(names.size() - 2));
    }
}

// Files processed side by side end up exactly as one after the other: the
// same log, the same tags, the same rows.
TEST(CollectionRuns, SideBySideEqualsOneAfterTheOther)
{
    const QString base = make_temp_dir(QStringLiteral("side-by-side"));
    const QString ffmpeg = have_ffmpeg() ? kFfmpeg : QString();
    QStringList names;
    for (int i = 0; i < 4; ++i) {
        const QString name = dj_names().at(i) + QStringLiteral(".wav");
        click_wav(base, name, 3.0 + i);
        // Every second file gets a cover, so files with and without one are processed next to each
        // other.
        tag(base + QLatin1Char('/') + name, kRecord, i % 2 ? Cover(png_image()) : Cover());
        names << name;
    }
    tone_at(base, QStringLiteral("Pad – Пэд.wav"), -23.0);
    write_sound(base + QStringLiteral("/Stille.wav"), silence(2.0), kWav16);
    tone_at(base, QStringLiteral("Lossless.flac"), -9.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // The last name is never created. It brings a missing file into the runs and has to stay last,
    // because the comparison of the files leaves out the final entry.
    names << QStringLiteral("Pad – Пэд.wav") << QStringLiteral("Stille.wav") << QStringLiteral("Lossless.flac")
          << QStringLiteral("Fehlt.wav");

    const auto copy_of = [&](const QString& label) {
        const QString dir = make_temp_dir(label);
        QStringList files;
        for (const QString& n : names) {
            // The result is not checked, because the copy of the missing file is expected to fail.
            QFile::copy(base + QLatin1Char('/') + n, dir + QLatin1Char('/') + n);
            files << dir + QLatin1Char('/') + n;
        }
        return files;
    };
    // Holds a maker instead of a finished operation, so each run starts with a tally of its own
    // and counts do not carry over from one worker to four.
    const struct Tool {
        const char* name;
        std::function<FileOperation()> make;
    } tools[] = {
        {"analyse all", [] { return analyse_all_operation(std::make_shared<WriteTally>()); }},
        {"replaygain", [&] { return replaygain_operation(std::make_shared<WriteTally>(), ffmpeg); }},
        {"prepare", [&] { return prepare_operation(std::make_shared<WriteTally>(), ffmpeg, {}); }},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        const QStringList one = copy_of(QStringLiteral("one"));
        const QStringList four = copy_of(QStringLiteral("four"));
        // A failure names the file's folder, the copy's own.
        EXPECT_EQ(run_logged(one, tool.make(), 1).replace(QFileInfo(one[0]).path(), QStringLiteral("DIR")),
                  run_logged(four, tool.make(), 4).replace(QFileInfo(four[0]).path(), QStringLiteral("DIR")));
        // Stops one short of the end to leave out the missing file, which has nothing to read.
        for (qsizetype i = 0; i + 1 < one.size(); ++i) {
            EXPECT_EQ(read_tags(one[i]), read_tags(four[i])) << names[i].toStdString();
            // The tags are compared first as they tell more in a failure; the bytes then also
            // cover the covers, the audio and the layout of the file.
            EXPECT_EQ(read_file(one[i]), read_file(four[i])) << names[i].toStdString();
        }
    }

    const QStringList files = copy_of(QStringLiteral("compare"));
    const auto one = std::make_shared<CompareResults>();
    const auto four = std::make_shared<CompareResults>();
    // Both runs use the same files, so the paths in the log agree without any replacing. Each has
    // its own result object, which the rows are built from afterwards.
    EXPECT_EQ(run_logged(files, compare_operation(one), 1), run_logged(files, compare_operation(four), 4));
    // The file list goes in again, so both tables are built for the same files and can be compared
    // row by row.
    const std::vector<CompareRow> rows_one = compare_rows(files, *one);
    const std::vector<CompareRow> rows_four = compare_rows(files, *four);
    // Stops the test on different lengths, since the loop uses one index for both tables.
    ASSERT_EQ(rows_one.size(), rows_four.size());
    for (std::size_t i = 0; i < rows_one.size(); ++i) {
        EXPECT_EQ(rows_one[i].loudness_text, rows_four[i].loudness_text);
        EXPECT_EQ(rows_one[i].cells, rows_four[i].cells);
    }
}
