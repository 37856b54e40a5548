// The commands speak the chosen language: with --lang en nothing of the German
// log, the engine's lines, the writer's results, the online services' failures
// and the tools' time limit is left, while --lang de keeps them (the other
// tests pin the German lines themselves).
#include "support/audio_fixtures.h"
#include "support/services_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/tempo_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <future>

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
        QStringLiteral("erreichbar"),  QStringLiteral("Zeitüberschreitung"), QStringLiteral("unbekannter"),
        QStringLiteral("verloren"),    QStringLiteral("gestartet"), QStringLiteral("Antwort"),
    };
    return words;
}

struct Fixture {
    QString dir;
    QString music;   // tempo and key found, tags written
    QString silent;  // digital silence
    QString flac;    // cannot take a tag
    QString future;  // an MP3 whose tag is of a version to come: the writer refuses it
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
    f.future = f.dir + QStringLiteral("/Ибица: \"Sunrise\" (Dub).mp3");
    write_file(f.future, id3_tag(5, id3_frame("TIT2", bytes("\x00Sunrise"))) + mp3_audio());
    return f;
}

// A stand-in for fpcalc that never answers, so the tool's time limit ends it.
QString hanging_fpcalc()
{
    const QString dir = make_temp_dir(QStringLiteral("fpcalc"));
    const QString path = dir + QStringLiteral("/fpcalc");
    write_file(path, "#!/bin/sh\nexec /bin/sleep 120\n");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

struct Case {
    QStringList args;     // after --lang CODE
    const char* german;   // a word the German run shows
    const char* english;  // its English counterpart
    QStringList env = {}; // "NAME=value" for the run
};

// Everything that a run in `lang` must show and must not.
void check_run(const CliRun& run, const char* lang, const QString& what, const char* german, const char* english)
{
    const QString all = run.out + run.err;
    if (std::string(lang) == "en") {
        for (const QString& word : german_words())
            EXPECT_FALSE(all.contains(word)) << what.toStdString() << ": \"" << word.toStdString() << "\" in\n"
                                             << all.toStdString();
        EXPECT_TRUE(all.contains(QString::fromUtf8(english))) << what.toStdString() << "\n" << all.toStdString();
    } else {
        EXPECT_TRUE(all.contains(QString::fromUtf8(german))) << what.toStdString() << "\n" << all.toStdString();
    }
}

} // namespace

TEST(CliLanguage, EnglishRunsLeaveNoGermanWhileGermanRunsKeepIt)
{
    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    FakeHttpServer failing([](const FakeRequest&) { return FakeResponse::json("{}", 500, "Internal Server Error"); });
    for (const char* lang : {"en", "de"}) {
        const bool english = std::string(lang) == "en";
        // Each language on files of its own: the writing commands change them.
        const Fixture f = make_fixture(s(lang));
        const QString out = make_temp_dir(QStringLiteral("out"));
        const QString sorted = make_temp_dir(QStringLiteral("sorted"));
        // fpcalc's time limit is half a minute: that run goes alongside the
        // others, in English only (the services tests pin the German text).
        std::future<CliRun> timed_out;
        if (english) {
            timed_out = std::async(std::launch::async, [&] {
                return run_cli({s("--lang"), s(lang), s("fingerprint"), f.music},
                               {QStringLiteral("PATH=") + hanging_fpcalc()});
            });
        }
        const QStringList search{s("--artist"), s("Café del Mar"), s("--title"), s("Sunset")};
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
            {{s("tags"), s("set"), f.future, s("genre=House")},
             "ID3v2.5-Tag unbekannter Version – nicht gespeichert, damit nichts davon verloren geht",
             "ID3v2.5 tag of unknown version – not saved, so that none of it is lost"},
            {QStringList{s("lookup"), s("musicbrainz")} + search,
             "MusicBrainz nicht erreichbar: HTTP-Fehler 500: Internal Server Error",
             "MusicBrainz not reachable: HTTP error 500: Internal Server Error",
             {QStringLiteral("SELVANE_MUSICBRAINZ_URL=") + failing.url()}},
            {QStringList{s("lookup"), s("discogs")} + search, "Discogs nicht erreichbar: ", "Discogs not reachable: ",
             {QStringLiteral("SELVANE_DISCOGS_API_URL=http://127.0.0.1:1")}},
        };
        for (const Case& c : cases) {
            const CliRun run = run_cli(QStringList{s("--lang"), s(lang)} + c.args, c.env);
            check_run(run, lang, s(lang) + QLatin1Char(' ') + c.args.join(QLatin1Char(' ')), c.german, c.english);
        }
        if (english) {
            const CliRun run = timed_out.get();
            EXPECT_EQ(run.exit_code, 1);
            check_run(run, lang, s("en fingerprint"), "", "fpcalc: timed out after 30 s");
        }
    }
}
