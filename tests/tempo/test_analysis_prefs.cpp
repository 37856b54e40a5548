// The key notation and tempo range: stored beside the language, read back at
// the next start, and used by selvane-cli's bpm-key, with its options taking
// precedence for one run.
#include "audio/analysis_prefs.h"
#include "editor/logic/tag_form.h"
#include "i18n/language.h"
#include "support/tempo_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sndfile.h>

#include <gtest/gtest.h>

using namespace selvane;
using selvane::test::run_cli;

namespace {

// Every test starts from no settings file and leaves none behind.
class AnalysisPrefsTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset()
    {
        QFile::remove(settings_file_path());
        set_analysis_prefs({});
    }
    static QJsonObject stored()
    {
        QFile f(settings_file_path());
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }
    // A 120 BPM A-minor chord with clicks, as a DJ would name it.
    static QString a_minor_wav(const QString& dir)
    {
        const selvane::test::SynthTrack track{44100, 2, 6.0, 120, {45, 57, 60, 64}};
        const QString path = dir + QStringLiteral("/Ёлка – Café \"Am\" 🎶.wav");
        selvane::test::write_audio(path, selvane::test::synth_frames(track), 2, 44100,
                                   SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        return path;
    }
};

} // namespace

TEST_F(AnalysisPrefsTest, SurviveARestartBesideTheLanguage)
{
    save_lang(QStringLiteral("pl"));
    const AnalysisPrefs chosen{KeyNotation::OpenKey, {88, 175}};
    ASSERT_TRUE(save_analysis_prefs(chosen));
    EXPECT_EQ(analysis_prefs(), chosen);
    const QJsonObject obj = stored();
    EXPECT_EQ(obj.value(QStringLiteral("key_notation")).toString(), QStringLiteral("openkey"));
    EXPECT_EQ(obj.value(QStringLiteral("tempo_range")).toString(), QStringLiteral("88-175"));
    EXPECT_EQ(obj.value(QStringLiteral("lang")).toString(), QStringLiteral("pl"));

    // A new start: the values in memory are gone, the file brings them back.
    set_analysis_prefs({});
    load_analysis_prefs();
    EXPECT_EQ(analysis_prefs(), chosen);
    // Storing the language again keeps them.
    save_lang(QStringLiteral("de"));
    set_analysis_prefs({});
    load_analysis_prefs();
    EXPECT_EQ(analysis_prefs(), chosen);
}

TEST_F(AnalysisPrefsTest, MissingOrUnknownValuesAreTheDefaults)
{
    const QByteArray files[] = {
        "{\"key_notation\":\"Camelot\",\"tempo_range\":\"90-180\"}",
        "{\"key_notation\":3,\"tempo_range\":null}",
        "{\"lang\":\"en\"}",
        "not json",
    };
    for (const QByteArray& content : files) {
        set_analysis_prefs({KeyNotation::Camelot, {100, 200}});
        selvane::test::write_file(settings_file_path(), content);
        load_analysis_prefs();
        EXPECT_EQ(analysis_prefs(), AnalysisPrefs{}) << content.toStdString();
    }
    QFile::remove(settings_file_path());
    set_analysis_prefs({KeyNotation::Camelot, {100, 200}});
    load_analysis_prefs();
    EXPECT_EQ(analysis_prefs(), AnalysisPrefs{});
}

TEST_F(AnalysisPrefsTest, BpmKeyWritesCamelotAndTheFormStillShowsIt)
{
    const QString dir = selvane::test::make_temp_dir(QStringLiteral("prefs-write"));
    const QString path = a_minor_wav(dir);
    const auto run = run_cli({QStringLiteral("bpm-key"), QStringLiteral("--key-notation"), QStringLiteral("camelot"),
                              QStringLiteral("--write"), path});
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("(BPM 120, Tonart 8A)"))) << run.out.toStdString();
    const TagRecord tags = read_tags(path);
    EXPECT_EQ(tags.value(QStringLiteral("key")), QStringLiteral("8A"));
    EXPECT_EQ(tags.value(QStringLiteral("bpm")), QStringLiteral("120"));
    EXPECT_EQ(camelot_label(tags.value(QStringLiteral("key"))), QStringLiteral("8A"));
    // An option of one run stores nothing.
    EXPECT_FALSE(QFile::exists(settings_file_path()));
}

TEST_F(AnalysisPrefsTest, BpmKeyUsesTheStoredChoicesUnlessTold)
{
    const QString dir = selvane::test::make_temp_dir(QStringLiteral("prefs-cli"));
    const QString path = a_minor_wav(dir);
    ASSERT_TRUE(save_analysis_prefs({KeyNotation::OpenKey, {70, 140}}));
    const struct {
        QStringList options;
        const char* key;
    } cases[] = {
        {{}, "1m"},
        {{QStringLiteral("--key-notation"), QStringLiteral("musical")}, "Am"},
        {{QStringLiteral("--key-notation=camelot")}, "8A"},
        {{QStringLiteral("--tempo-range"), QStringLiteral("88-175")}, "1m"},
    };
    for (const auto& c : cases) {
        const auto run = run_cli(QStringList{QStringLiteral("bpm-key")} + c.options + QStringList{path});
        EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
        // The last column is the Camelot code whatever the notation.
        EXPECT_EQ(run.out, path + QStringLiteral("\t120\t%1\t8A\n").arg(QString::fromLatin1(c.key)))
            << c.options.join(QLatin1Char(' ')).toStdString();
    }
    for (const QStringList& bad : {QStringList{QStringLiteral("--key-notation"), QStringLiteral("Camelot")},
                                   QStringList{QStringLiteral("--tempo-range"), QStringLiteral("90-180")},
                                   QStringList{QStringLiteral("--key-notation")}}) {
        const auto run = run_cli(QStringList{QStringLiteral("bpm-key")} + bad + QStringList{path});
        EXPECT_EQ(run.exit_code, 2) << bad.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}
