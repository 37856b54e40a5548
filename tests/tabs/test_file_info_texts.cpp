// What File Info (and `info`) shows of a file's audio: sample rates exactly,
// small files in bytes, an MP3's playing time and bit rate as its frames give
// them, an MP4's bit rate as its encoder declares it; compared with ffprobe.

#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "support/audio_fixtures.h"
#include "support/tags_mp3_fixtures.h"
#include "support/test_support.h"
#include "tabs/logic/file_info.h"
#include "tags/general_reader.h"
#include "tags/tag_file.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

using namespace selvane;

namespace {

// The audio cells by column.
QString audio_cell(const QStringList& audio, InfoColumn column)
{
    for (std::size_t i = 0; i < AUDIO_COLUMNS.size(); ++i) {
        if (AUDIO_COLUMNS[i] == column)
            return audio.value(qsizetype(i));
    }
    return {};
}

struct LangGuard {
    QString saved = current_lang();
    ~LangGuard() { set_current_lang(saved); }
};

} // namespace

TEST(FileInfoTexts, SampleRatesAreShownExactly)
{
    const QString dir = test::make_temp_dir(QStringLiteral("info-rates"));
    const std::pair<int, const char*> cases[] = {
        {8000, "8 kHz"},       {11025, "11.025 kHz"}, {22050, "22.05 kHz"}, {32000, "32 kHz"},
        {44100, "44.1 kHz"},   {48000, "48 kHz"},     {88200, "88.2 kHz"},  {96000, "96 kHz"},
        {176400, "176.4 kHz"}, {192000, "192 kHz"},
    };
    for (const auto& [rate, text] : cases) {
        const QString wav = dir + QStringLiteral("/Ноч – Café %1 Hz.wav").arg(rate);
        test::write_sound(wav, test::silence(0.5, rate, 2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(audio_cell(info_audio_cells(wav), InfoSampleRate), QString::fromLatin1(text)) << rate;
    }
}

// A file below 1 KB shows its bytes, in every language's unit; the size
// column sorts them before the KB.
TEST(FileInfoTexts, SmallFilesShowTheirBytes)
{
    const LangGuard guard;
    const std::pair<const char*, const char*> units[] = {{"de", "B"}, {"en", "B"}, {"es", "B"},
                                                         {"it", "B"}, {"pl", "B"}, {"ru", "Б"}};
    const QString dir = test::make_temp_dir(QStringLiteral("info-bytes"));
    const QString tiny = dir + QString::fromUtf8("/Jingle – Ёлка 🎧.mp3");
    test::write_file(tiny, QByteArray(900, '\0'));
    for (const auto& [lang, unit] : units) {
        set_current_lang(QString::fromLatin1(lang));
        EXPECT_EQ(_(QStringLiteral("info_size_bytes"), {{QStringLiteral("n"), 900}}),
                  QStringLiteral("900 ") + QString::fromUtf8(unit))
            << lang;
        const InfoCells cells = info_cells(tiny, [](const QString&) { return TagRecord(); });
        EXPECT_EQ(cells[InfoSize], QStringLiteral("900 ") + QString::fromUtf8(unit)) << lang;
        EXPECT_EQ(size_text(0), QStringLiteral("0 ") + QString::fromUtf8(unit)) << lang;
        EXPECT_EQ(size_text(1024), QStringLiteral("1 KB")) << lang;
        const QStringList ascending{size_text(0), size_text(900), size_text(1023), size_text(1024),
                                    size_text(5 * 1024 * 1024)};
        for (qsizetype i = 0; i + 1 < ascending.size(); ++i)
            EXPECT_TRUE(info_sort_key(InfoSize, ascending[i]) < info_sort_key(InfoSize, ascending[i + 1]))
                << lang << ": " << ascending[i].toStdString() << " < " << ascending[i + 1].toStdString();
    }
}

// MP3s as libmp3lame writes them and M4As as ffmpeg's AAC encoder writes them:
// the cells File Info and `info` show against ffprobe's figures. TagLib
// says 321 kbit/s for the ten-second CBR file (its bytes over its time),
// 1:00 for the cut one (its Xing header) and 129 kbit/s for the 128 kbit/s
// M4A (it rounds the declared 128041 bit/s up).
TEST(FileInfoTexts, BitRatesAndTimesAsFfprobeCountsThem)
{
    if (!test::have_ffprobe())
        GTEST_SKIP() << "no ffprobe to compare with";
    const QString dir = test::make_temp_dir(QStringLiteral("info-streams"));
    const auto [cbr, cut, vbr] = test::make_mp3_crate(dir, 44100, 48000);
    const QString m4a = dir + QString::fromUtf8("/Niño’s \"Edit\" 128k.m4a");
    test::ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=48000:d=20", "-ac", "2", "-c:a", "aac", "-b:a", "128k", m4a});
    const QString m4a_256 = dir + QString::fromUtf8("/Café – iTunes Plus.m4a");
    test::ffmpeg({"-f", "lavfi", "-i", "anoisesrc=r=44100:d=20:a=0.3", "-ac", "2", "-c:a", "aac", "-b:a", "256k",
                  m4a_256});
    const QString flac = dir + QString::fromUtf8("/Ёлка – Lossless.flac");
    test::ffmpeg({"-f", "lavfi", "-i", "anoisesrc=r=44100:d=20:a=0.3", "-ac", "2", flac});

    struct Case {
        QString path;
        const char* rate;
        const char* duration;
        QString kbps;
    };
    const auto vbr_probe = test::ffprobe_mp3(vbr);
    ASSERT_TRUE(vbr_probe.has_value());
    const auto declared = [](const QString& path) {
        const auto rates = test::ffprobe_bitrates(path);
        return rates ? QStringLiteral("%1 kbps").arg(std::lround(double(rates->stream) / 1000.0)) : QString();
    };
    const Case cases[] = {
        {cbr, "44.1 kHz", "0:10", QStringLiteral("320 kbps")},
        {cut, "44.1 kHz", "0:23", QStringLiteral("320 kbps")},
        {vbr, "48 kHz", "1:00", QStringLiteral("%1 kbps").arg(std::lround(vbr_probe->packet_kbps))},
        {m4a, "48 kHz", "0:20", declared(m4a)},
        {m4a_256, "44.1 kHz", "0:20", declared(m4a_256)},
    };
    EXPECT_EQ(cases[3].kbps, QStringLiteral("128 kbps"));
    QStringList files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QStringList audio = info_audio_cells(c.path);
        EXPECT_EQ(audio_cell(audio, InfoSampleRate), QString::fromLatin1(c.rate));
        EXPECT_EQ(audio_cell(audio, InfoDuration), QString::fromLatin1(c.duration));
        EXPECT_EQ(audio_cell(audio, InfoKbps), c.kbps);
        // The list's duration is the same.
        EXPECT_EQ(_get_duration(c.path), QString::fromLatin1(c.duration));
        files << c.path;
    }
    // FLAC: TagLib's figure, the audio's bytes over its time, stays; ffprobe
    // counts the whole file, metadata too.
    const QString flac_kbps = audio_cell(info_audio_cells(flac), InfoKbps);
    const auto flac_rates = test::ffprobe_bitrates(flac);
    ASSERT_TRUE(flac_rates.has_value());
    const double whole_file_kbps = double(flac_rates->format) / 1000;
    EXPECT_EQ(flac_kbps, QStringLiteral("%1 kbps").arg(read_audio_facts(flac).bitrate));
    EXPECT_NEAR(read_audio_facts(flac).bitrate, whole_file_kbps, whole_file_kbps * 0.01);

    // `info` prints the same cells, through the library index too.
    for (int run = 0; run < 2; ++run) {
        const auto out = test::run_cli(QStringList{QStringLiteral("info")} + files);
        ASSERT_EQ(out.exit_code, 0) << out.err.toStdString();
        const QStringList lines = out.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), files.size() + 1);
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QStringList cells = lines[i + 1].split(QLatin1Char('\t'));
            EXPECT_EQ(cells.value(InfoSampleRate), QString::fromLatin1(cases[i].rate)) << run;
            EXPECT_EQ(cells.value(InfoDuration), QString::fromLatin1(cases[i].duration)) << run;
            EXPECT_EQ(cells.value(InfoKbps), cases[i].kbps) << run;
        }
    }
}
