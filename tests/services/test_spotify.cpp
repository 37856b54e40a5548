#include "services/clock.h"
#include "services/credentials.h"
#include "services/spotify.h"
#include "support/services_fixtures.h"
#include "support/test_support.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace selvane;
using selvane::test::FakeHttpServer;
using selvane::test::FakeRequest;
using selvane::test::FakeResponse;
using selvane::test::ScopedEnv;

namespace {

const QByteArray kSearchReply = R"({"tracks": {"href": "x", "total": 2, "items": [
  {"id": "trk1", "name": "Around the World", "track_number": 7, "popularity": 70,
   "artists": [{"id": "a1", "name": "Daft Punk"}, {"id": "a2", "name": "Guest"}],
   "album": {"name": "Homework", "release_date": "1997-01-20",
             "images": [{"url": "https://i.test/big.jpg", "width": 640}, {"url": "https://i.test/small.jpg"}]}},
  {"id": "trk2", "name": "Other"}]}})";

// One fake server for accounts and API; the features endpoint can fail.
struct SpotifyFake {
    SpotifyFake()
        : server([this](const FakeRequest& r) { return answer(r); }),
          accounts("SELVANE_SPOTIFY_ACCOUNTS_URL", server.url()), api("SELVANE_SPOTIFY_API_URL", server.url())
    {
        _spotify_forget_token();
        _spotify_save_creds(QStringLiteral("my-client"), QStringLiteral("my-secret"));
    }
    ~SpotifyFake()
    {
        set_monotonic_clock({});
        _spotify_forget_token();
    }

    FakeResponse answer(const FakeRequest& r)
    {
        if (r.path() == "/api/token") {
            const int n = ++token_requests;
            return token_status == 200 ? FakeResponse::json("{\"access_token\": \"tok" + QByteArray::number(n) +
                                                            "\", \"token_type\": \"Bearer\", \"expires_in\": 60}")
                                       : FakeResponse::json("{\"error\": \"invalid_client\"}", token_status, "Bad");
        }
        if (r.path() == "/v1/search") {
            std::lock_guard lock(mutex);
            return FakeResponse::json(search_reply);
        }
        if (r.path().startsWith("/v1/audio-features/"))
            return features_ok ? FakeResponse::json(R"({"id": "trk1", "tempo": 121.3, "key": 9, "mode": 0})")
                               : FakeResponse::json("{}", 404, "Not Found");
        return FakeResponse::json("{}", 404, "Not Found");
    }

    QList<FakeRequest> api_requests() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest& r : server.requests())
            if (r.path() != "/api/token")
                out << r;
        return out;
    }

    std::atomic<int> token_requests{0};
    std::atomic<int> token_status{200};
    std::atomic<bool> features_ok{true};
    void set_search_reply(const QByteArray& reply)
    {
        std::lock_guard lock(mutex);
        search_reply = reply;
    }

    std::mutex mutex;
    QByteArray search_reply = kSearchReply;
    FakeHttpServer server;
    ScopedEnv accounts;
    ScopedEnv api;
};

} // namespace

TEST(Spotify, TokenSearchAndFeaturesRequests)
{
    SpotifyFake fake;
    const auto result = spotify_search(QStringLiteral("Daft Punk"), QStringLiteral("Around the World"));
    ASSERT_TRUE(result.has_value());

    const auto requests = fake.server.requests();
    ASSERT_EQ(requests.size(), 3);
    const FakeRequest& token = requests[0];
    EXPECT_EQ(token.method, "POST");
    EXPECT_EQ(token.target, "/api/token");
    EXPECT_EQ(token.body, "grant_type=client_credentials");
    EXPECT_EQ(token.header("Authorization"), "Basic " + QByteArray("my-client:my-secret").toBase64());
    EXPECT_EQ(token.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_FALSE(token.header("User-Agent").value_or(QByteArray()).contains("Selvane"));

    EXPECT_EQ(requests[1].target,
              "/v1/search?q=artist%3ADaft%20Punk%20track%3AAround%20the%20World&type=track&limit=5");
    EXPECT_EQ(requests[1].header("Authorization"), QByteArray("Bearer tok1"));
    EXPECT_EQ(requests[2].target, "/v1/audio-features/trk1");
    EXPECT_EQ(requests[2].header("Authorization"), QByteArray("Bearer tok1"));

    LookupResult want;
    want.record = {{"title", "Around the World"},
                   {"artist", "Daft Punk, Guest"},
                   {"albumartist", "Daft Punk, Guest"},
                   {"album", "Homework"},
                   {"date", "1997"},
                   {"tracknumber", "7"},
                   {"bpm", "121"},
                   {"key", "Am"},
                   {"genre", ""},
                   {"energy", ""},
                   {"comment", ""}};
    want._display = QStringLiteral("Daft Punk, Guest — Around the World");
    want._cover_url = QStringLiteral("https://i.test/big.jpg");
    EXPECT_EQ(*result, want);
}

TEST(Spotify, TheTokenIsReusedFor59MinutesThenRenewed)
{
    SpotifyFake fake;
    std::atomic<double> now{5000.0};
    set_monotonic_clock([&now] { return now.load(); });

    ASSERT_TRUE(spotify_search(QString(), QStringLiteral("a")).has_value());
    EXPECT_EQ(fake.token_requests.load(), 1);
    EXPECT_EQ(_spotify_token_expiry(), 5000.0 + 3600.0); // the stated 60 s lifetime is not read

    now = 5000.0 + 58 * 60;
    spotify_search(QString(), QStringLiteral("b"));
    EXPECT_EQ(fake.token_requests.load(), 1);

    now = 5000.0 + 59 * 60;
    spotify_search(QString(), QStringLiteral("c"));
    EXPECT_EQ(fake.token_requests.load(), 2);
    EXPECT_EQ(_spotify_access_token(), QStringLiteral("tok2"));
    const auto api = fake.api_requests();
    ASSERT_EQ(api.size(), 6);
    EXPECT_EQ(api[2].target, "/v1/search?q=b&type=track&limit=5") << "an empty artist sends the title alone";
    EXPECT_EQ(api[4].header("Authorization"), QByteArray("Bearer tok2"));

    // A failed renewal keeps the old token in the cache and finds nothing.
    fake.token_status = 400;
    now = 5000.0 + 200 * 60;
    EXPECT_FALSE(_spotify_ensure_token());
    EXPECT_FALSE(spotify_search(QString(), QStringLiteral("d")).has_value());
    EXPECT_EQ(_spotify_access_token(), QStringLiteral("tok2"));
}

TEST(Spotify, MissingCredentialsLookLikeNoHit)
{
    SpotifyFake fake;
    _spotify_save_creds(QString(), QString());
    EXPECT_FALSE(spotify_search(QStringLiteral("A"), QStringLiteral("T")).has_value());
    EXPECT_EQ(fake.server.request_count(), 0);
}

TEST(Spotify, AudioFeatures)
{
    struct Case {
        QByteArray json;
        QString bpm;
        QString key;
    };
    const Case cases[] = {
        {R"({"tempo": 127.5, "key": 9, "mode": 0})", "128", "Am"},
        {R"({"tempo": 126.5, "key": 1, "mode": 1})", "126", "C#"},
        {R"({"tempo": 0, "key": -1, "mode": 1})", "", ""},
        {R"({"key": 11})", "", "B"},
        {R"({"tempo": 99.49, "key": 0, "mode": 0})", "99", "Cm"},
        {R"({})", "", ""},
    };
    for (const Case& c : cases) {
        const SpotifyFeatures f = parse_spotify_features(QJsonDocument::fromJson(c.json).object());
        EXPECT_EQ(f.bpm, c.bpm) << c.json.toStdString();
        EXPECT_EQ(f.key, c.key) << c.json.toStdString();
    }
}

TEST(Spotify, FailedFeaturesStillGiveTheResultAndSearchErrorsAreRaisedUnchanged)
{
    SpotifyFake fake;
    fake.features_ok = false;
    const auto result = spotify_search(QStringLiteral("Daft Punk"), QStringLiteral("Around the World"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->record.value("bpm"), QString());
    EXPECT_EQ(result->record.value("key"), QString());
    EXPECT_EQ(result->record.value("album"), QStringLiteral("Homework"));

    fake.set_search_reply(R"({"tracks": {"items": []}})");
    EXPECT_FALSE(spotify_search(QStringLiteral("x"), QStringLiteral("y")).has_value());
    fake.set_search_reply(R"({"tracks": {"items": [{"id": "t", "name": "N", "album": {"name": "A"}}]}})");
    EXPECT_THROW(spotify_search(QStringLiteral("x"), QStringLiteral("y")), ServiceError);
    fake.set_search_reply("<html>");
    EXPECT_THROW(spotify_search(QStringLiteral("x"), QStringLiteral("y")), ServiceError);
}

TEST(Spotify, SearchStatusErrorsKeepTheirText)
{
    FakeHttpServer server([](const FakeRequest& r) {
        if (r.path() == "/api/token")
            return FakeResponse::json(R"({"access_token": "t"})");
        return FakeResponse::json("{}", 429, "Too Many Requests");
    });
    ScopedEnv accounts("SELVANE_SPOTIFY_ACCOUNTS_URL", server.url());
    ScopedEnv api("SELVANE_SPOTIFY_API_URL", server.url());
    _spotify_forget_token();
    _spotify_save_creds(QStringLiteral("c"), QStringLiteral("s"));
    try {
        spotify_search(QStringLiteral("x"), QStringLiteral("y"));
        ADD_FAILURE() << "no failure";
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("HTTP-Fehler 429: Too Many Requests"));
    }
    _spotify_forget_token();
}
