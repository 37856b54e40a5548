#include "services/credentials.h"
#include "support/services_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace selvane;
using selvane::test::FakeHttpServer;
using selvane::test::FakeRequest;
using selvane::test::FakeResponse;
using selvane::test::run_cli;

namespace {

QString env(const char* name, const QString& value)
{
    return QString::fromLatin1(name) + QLatin1Char('=') + value;
}

} // namespace

TEST(ServicesCli, LookupPrintsEveryKeyOfEachResult)
{
    FakeHttpServer server([](const FakeRequest&) {
        return FakeResponse::json(R"({"recordings": [{"id": "r", "title": "T1",
            "artist-credit": [{"artist": {"name": "A"}}], "releases": [{"id": "rel", "title": "Alb", "date": "1999"}]},
            {"id": "r2", "title": "T2"}]})");
    });
    const auto run = run_cli({"lookup", "musicbrainz", "--artist", "A", "--title=T1"},
                             {env("SELVANE_MUSICBRAINZ_URL", server.url())});
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    const QJsonArray array = QJsonDocument::fromJson(run.out.toUtf8()).array();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject first = array[0].toObject();
    EXPECT_EQ(first.keys(), QStringList({"_cover_url", "_display", "_release_id", "album", "albumartist", "artist",
                                         "bpm", "comment", "date", "energy", "genre", "title", "tracknumber"}));
    EXPECT_EQ(first.value("_display").toString(), QStringLiteral("A — T1  (Alb, 1999)"));
    EXPECT_EQ(first.value("_release_id").toString(), QStringLiteral("rel"));

    // Spotify without stored credentials finds nothing and asks nothing.
    const auto none =
        run_cli({"lookup", "spotify", "--artist", "A", "--title", "T"},
                {env("SELVANE_SPOTIFY_API_URL", server.url()), env("SELVANE_SPOTIFY_ACCOUNTS_URL", server.url())});
    EXPECT_EQ(none.exit_code, 0);
    EXPECT_EQ(none.out, QStringLiteral("[]\n"));
    EXPECT_EQ(server.request_count(), 1);
}

TEST(ServicesCli, FailuresGoToStandardErrorWithoutCredentials)
{
    FakeHttpServer server([](const FakeRequest&) { return FakeResponse::json("{}", 500, "Internal Server Error"); });
    _discogs_save_token(QStringLiteral("SECRET-TOKEN-1"), QStringLiteral("SECRET-TOKEN-2"));
    const auto run = run_cli({"lookup", "discogs", "--artist", "A", "--title", "T"},
                             {env("SELVANE_DISCOGS_API_URL", server.url()),
                              env("SELVANE_DISCOGS_CONSUMER_KEY", "CONSUMERKEYxxxxxxxxx"),
                              env("SELVANE_DISCOGS_CONSUMER_SECRET", "CONSUMERSECRETxxxxxxxxxxxxxxxxxx")});
    _discogs_save_token(QString(), QString());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(run.err, QStringLiteral("Discogs nicht erreichbar: HTTP-Fehler 500: Internal Server Error\n"));
    ASSERT_EQ(server.request_count(), 1);
    EXPECT_TRUE(server.requests()[0].header("Authorization").value_or("").contains("SECRET-TOKEN-1"))
        << "the stored token signs the search";
}

TEST(ServicesCli, FingerprintWithTheStandInAndWithoutFpcalc)
{
    FakeHttpServer server([](const FakeRequest& r) {
        if (r.path() == "/v2/lookup")
            return FakeResponse::json(R"({"status": "ok", "results": [{"score": 1,
                "recordings": [{"title": "Song", "artists": [{"name": "Band"}]}]}]})");
        return FakeResponse::json("{}", 404, "Not Found");
    });
    const QString track = QDir(test::make_temp_dir()).filePath("a.wav");
    test::write_file(track, "RIFF");
    _acoustid_save_key(QStringLiteral("stored-key"));
    const QStringList base{env("SELVANE_ACOUSTID_API_URL", server.url()), env("SELVANE_MUSICBRAINZ_URL", server.url())};

    const auto ok = run_cli({"fingerprint", track}, base + QStringList{env("PATH", SELVANE_TEST_DATA_DIR)});
    ASSERT_EQ(ok.exit_code, 0) << ok.err.toStdString();
    const QJsonArray array = QJsonDocument::fromJson(ok.out.toUtf8()).array();
    ASSERT_EQ(array.size(), 1);
    EXPECT_EQ(array[0].toObject().value("_display").toString(), QStringLiteral("Band — Song"));
    ASSERT_EQ(server.request_count(), 1) << "a recording without id gets no follow-up";
    EXPECT_TRUE(server.requests()[0].query().startsWith("client=stored-key&"));

    const auto failing = run_cli({"fingerprint", track}, base + QStringList{env("PATH", SELVANE_TEST_DATA_DIR),
                                                                            env("FAKE_FPCALC_MODE", "fail")});
    EXPECT_EQ(failing.exit_code, 1);
    EXPECT_TRUE(failing.err.startsWith(QStringLiteral("fpcalc: ERROR:"))) << failing.err.toStdString();

    const auto missing = run_cli({"fingerprint", track}, base + QStringList{env("PATH", test::make_temp_dir())});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, QStringLiteral("fpcalc nicht gefunden.\nmacOS: brew install chromaprint\n"
                                          "Windows: fpcalc.exe neben ffmpeg.exe ablegen\n"));
    EXPECT_EQ(server.request_count(), 1);
    _acoustid_save_key(QString());
}

TEST(ServicesCli, CoverSavesTheImage)
{
    const QByteArray png("\x89PNG\r\n\x1a\n-image-", 15);
    FakeHttpServer server([&](const FakeRequest& r) {
        if (r.path() == "/release/rel-1/front")
            return FakeResponse::redirect("/img/1.png");
        if (r.path() == "/img/1.png")
            return FakeResponse::json(png);
        return FakeResponse::json("{}", 404, "Not Found");
    });
    const QString dir = test::make_temp_dir();
    const QStringList caa{env("SELVANE_COVERART_URL", server.url())};

    const auto by_release = run_cli({"cover", "--release", "rel-1", "--out", dir + "/a.png"}, caa);
    EXPECT_EQ(by_release.exit_code, 0) << by_release.err.toStdString();
    EXPECT_EQ(test::read_file(dir + "/a.png"), png);

    const auto by_url = run_cli({"cover", "--url", server.url() + "/img/1.png", "--out", dir + "/b.png"});
    EXPECT_EQ(by_url.exit_code, 0);
    EXPECT_EQ(test::read_file(dir + "/b.png"), png);

    const auto local = run_cli({"cover", "--url", "file:///etc/hostname", "--out", dir + "/local.png"});
    EXPECT_EQ(local.exit_code, 1);
    EXPECT_FALSE(QFile::exists(dir + "/local.png"));

    const auto none = run_cli({"cover", "--release", "missing", "--out", dir + "/c.png"}, caa);
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_FALSE(none.err.isEmpty());
    EXPECT_FALSE(QFile::exists(dir + "/c.png"));

    for (const QStringList& args :
         {QStringList{"cover", "--out", dir + "/d.png"},
          QStringList{"cover", "--release", "r", "--url", "u", "--out", "x"}, QStringList{"cover", "--release", "r"},
          QStringList{"lookup"}, QStringList{"lookup", "lastfm"}, QStringList{"fingerprint"}}) {
        EXPECT_EQ(run_cli(args).exit_code, 2) << args.join(' ').toStdString();
    }
}
