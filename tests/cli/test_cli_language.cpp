// The commands speak the chosen language: with --lang en nothing of the German
// log, the engine's lines and the writer's results is left, while --lang de
// keeps them (the other tests pin the German lines themselves).
#include "support/audio_fixtures.h"
#include "support/tempo_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <gtest/gtest.h>

using namespace selvane;
using namespace selvane::test;

namespace {

// Words of the German texts that no English output may hold.
const QStringList& german_words()
{
    static const QStringList words{
        QStringLiteral("gespeichert"), QStringLiteral("Fehler"),    QStringLiteral("FEHLER"),
        QStringLiteral("Tonart"),      QStringLiteral("Gain nötig"), QStringLiteral("Fertig"),
        QStringLiteral("Datei(en)"),   QStringLiteral("Unbekannt"), QStringLiteral("Stille"),
        QStringLiteral("nicht"),       QStringLiteral("ungültig"),  QStringLiteral("Bewertung"),
        QStringLiteral("verworfen"),   QStringLiteral("Lautstärke"), QStringLiteral("übersprungen"),
        QStringLiteral("ANALYSE]"),    QStringLiteral("Peak war"),  QStringLiteral("(leer)"),
    };
    return words;
}

struct Fixture {
    QString dir;
    QString music;   // tempo and key found, tags written
    QString silent;  // digital silence
    QString flac;    // cannot take a tag
    QStringList all() const { return {music, silent, flac}; }
};

Fixture make_fixture(const QString& lang)
{
    Fixture f;
    f.dir = make_temp_dir(QStringLiteral("lang-") + lang);
    f.music = f.dir + QStringLiteral("/Café del Mar – Ибица “Sunset” 🌅.wav");
    write_audio(f.music, synth_frames({44100, 2, 4.0, 120, {48, 60, 64, 67}}), 2, 44100,
                SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(write_tags(f.music, {{QStringLiteral("title"), QStringLiteral("Sunset")},
                                   {QStringLiteral("genre"), QStringLiteral("Deep House")}},
                         {}),
              SAVED_TEXT);
    f.silent = f.dir + QStringLiteral("/Тишина 🤫.wav");
    write_sound(f.silent, silence(2.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // A genre spelled otherwise, in a file the writer cannot take.
    f.flac = f.dir + QStringLiteral("/01 Boards: 夜 (Edit).flac");
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:duration=2:sample_rate=44100"), QStringLiteral("-metadata"),
            QStringLiteral("genre=deep house"), f.flac});
    return f;
}

struct Case {
    QStringList args;     // after --lang CODE
    const char* german;   // a word the German run shows
    const char* english;  // its English counterpart
};

} // namespace

TEST(CliLanguage, EnglishRunsLeaveNoGermanWhileGermanRunsKeepIt)
{
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    for (const char* lang : {"en", "de"}) {
        const bool english = std::string(lang) == "en";
        // Each language on files of its own: the writing commands change them.
        const Fixture f = make_fixture(s(lang));
        const QString out = make_temp_dir(QStringLiteral("out"));
        const QString sorted = make_temp_dir(QStringLiteral("sorted"));
        const QList<Case> cases{
            {QStringList{s("analyse")} + f.all(), "Gain nötig", "gain needed"},
            {QStringList{s("normalize"), s("--out"), out} + f.all(), "Stille oder nicht messbare", "silence or loudness"},
            {{s("convert"), s("--out"), out, s("--format"), s("WAV"), f.flac}, "Datei(en)", "file(s)"},
            {QStringList{s("compare")} + f.all(), "Aktuelle LUFS", "Current LUFS"},
            {{s("genres"), s("--apply"), f.dir}, "Format nicht unterstützt", "format not supported"},
            {QStringList{s("bpm-key"), s("--write")} + f.all(), "Tonart", "key"},
            {QStringList{s("replaygain")} + f.all(), "Stille — keine Lautheit", "silence — no loudness"},
            {{s("tags"), s("set"), f.music, f.flac, s("genre=House")}, "gespeichert", "saved"},
            {{s("tags"), s("set"), f.music, s("rating=9")}, "Bewertung „9“ ungültig", "rating “9” invalid"},
            {{s("from-filename"), s("--overwrite"), f.music}, "gespeichert", "saved"},
            {{s("autosort"), s("--to"), sorted, s("--dry-run"), f.silent}, "Unbekannt", "Unknown"},
        };
        for (const Case& c : cases) {
            const CliRun run = run_cli(QStringList{s("--lang"), s(lang)} + c.args);
            const QString all = run.out + run.err;
            const std::string what = std::string(lang) + " " + c.args.join(QLatin1Char(' ')).toStdString();
            if (english) {
                for (const QString& word : german_words())
                    EXPECT_FALSE(all.contains(word)) << what << ": \"" << word.toStdString() << "\" in\n"
                                                     << all.toStdString();
                EXPECT_TRUE(all.contains(QString::fromUtf8(c.english))) << what << "\n" << all.toStdString();
            } else {
                EXPECT_TRUE(all.contains(QString::fromUtf8(c.german))) << what << "\n" << all.toStdString();
            }
        }
    }
}
