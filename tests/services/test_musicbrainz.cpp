#include "services/musicbrainz.h"
#include "support/services_fixtures.h"
#include "support/test_support.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace selvane;
using selvane::test::FakeHttpServer;
using selvane::test::FakeRequest;
using selvane::test::FakeResponse;
using selvane::test::ScopedEnv;
using selvane::test::steady_seconds;

namespace {

// Shaped like a real /ws/2/recording reply, trimmed to what matters.
const QByteArray kReply = R"({
  "created": "2024-01-01T00:00:00.000Z", "count": 3, "offset": 0,
  "recordings": [
    {"id": "rec-1", "score": 100, "title": "One More Time", "length": 320000,
     "artist-credit": [{"name": "Daft Punk", "artist": {"id": "a-1", "name": "Daft Punk"}},
                       {"name": "Romanthony", "artist": {"id": "a-2", "name": "Romanthony"}}],
     "releases": [
       {"id": "rel-1", "title": "Discovery", "date": "2001-03-12", "status": "Official",
        "media": [{"position": 1, "format": "CD", "track-count": 14,
                   "tracks": [{"id": "t-0", "number": "0", "title": "x", "recording": {"id": "other"}},
                              {"id": "t-1", "number": "1", "title": "One More Time", "recording": {"id": "rec-1"}}]},
                  {"position": 2, "tracks": [{"id": "t-9", "number": "A1", "recording": {"id": "rec-1"}}]}]},
       {"id": "rel-2", "title": "Second", "date": "2002"}]},
    {"id": "rec-2", "title": "Loose Take", "artist-credit": [{"artist": {"name": "Nobody"}}]},
    {"id": "rec-3", "title": "Undated", "releases": [{"id": "rel-3", "title": "Promo"}]}
  ]})";

LookupResult expected(const QString& title, const QString& artist, const QString& album, const QString& date,
                      const QString& track, const QString& display, const QString& release)
{
    LookupResult r;
    r.record = {{"title", title},        {"artist", artist}, {"album", album}, {"date", date}, {"tracknumber", track},
                {"albumartist", artist}, {"genre", ""},      {"bpm", ""},      {"energy", ""}, {"comment", ""}};
    r._display = display;
    r._release_id = release;
    return r;
}

} // namespace

TEST(MusicBrainz, QueryTermsAndTheirEncodingInTheRequestLine)
{
    FakeHttpServer server([](const FakeRequest&) { return FakeResponse::json(R"({"recordings": []})"); });
    ScopedEnv url("SELVANE_MUSICBRAINZ_URL", server.url());
    ScopedEnv contact("SELVANE_CONTACT_EMAIL", QStringLiteral("dj@example.org"));

    EXPECT_TRUE(mb_search(QStringLiteral("Daft Punk"), QStringLiteral("One More Time")).isEmpty());
    EXPECT_TRUE(mb_search(QStringLiteral("Daft Punk"), QString(), 1).isEmpty());
    // A quotation mark or backslash cannot close the phrase and widen the query.
    mb_search(QString(), QStringLiteral("Say \"Hi\" OR x:\\"));
    const double before = _mb_last_req();
    EXPECT_TRUE(mb_search(QString(), QString()).isEmpty());
    EXPECT_EQ(_mb_last_req(), before) << "an empty search leaves the clock alone";

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].target, "/ws/2/recording?query=recording%3A%22One%20More%20Time%22%20AND%20artist%3A%22"
                                  "Daft%20Punk%22&fmt=json&limit=8");
    EXPECT_EQ(requests[1].target, "/ws/2/recording?query=artist%3A%22Daft%20Punk%22&fmt=json&limit=1");
    EXPECT_EQ(requests[2].target,
              "/ws/2/recording?query=recording%3A%22Say%20%5C%22Hi%5C%22%20OR%20x%3A%5C%5C%22&fmt=json&limit=8");
    EXPECT_EQ(requests[0].header("User-Agent"), QByteArray("Vantorel_-_Selvane_v1.0.0 (dj@example.org)"));
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
}

TEST(MusicBrainz, RecordingsMapInTheOrderReceivedWithMissingMembersEmpty)
{
    const QList<LookupResult> results = parse_mb_recordings(QJsonDocument::fromJson(kReply).object());
    ASSERT_EQ(results.size(), 3);
    // The last matching track wins; only the first credit and release count.
    EXPECT_EQ(results[0], expected("One More Time", "Daft Punk", "Discovery", "2001", "A1",
                                   "Daft Punk — One More Time  (Discovery, 2001)", "rel-1"));
    EXPECT_EQ(results[1], expected("Loose Take", "Nobody", "", "", "", "Nobody — Loose Take", ""));
    EXPECT_EQ(results[2], expected("Undated", "", "Promo", "", "", " — Undated  (Promo)", "rel-3"));
    EXPECT_FALSE(results[0].record.contains("key"));
    EXPECT_TRUE(parse_mb_recordings(QJsonObject()).isEmpty());
}

TEST(MusicBrainz, FailuresCarryTheirDisplayText)
{
    struct Case {
        FakeResponse response;
        QString message;
    };
    const Case cases[] = {
        {FakeResponse::json("{}", 503, "Service Unavailable"),
         QStringLiteral("MusicBrainz nicht erreichbar: HTTP-Fehler 503: Service Unavailable")},
        {FakeResponse::json("<html>busy</html>"),
         QStringLiteral("MusicBrainz nicht erreichbar: ungültige JSON-Antwort")},
    };
    for (const Case& c : cases) {
        FakeHttpServer server([&](const FakeRequest&) { return c.response; });
        ScopedEnv url("SELVANE_MUSICBRAINZ_URL", server.url());
        try {
            mb_search(QStringLiteral("A"), QStringLiteral("T"));
            ADD_FAILURE() << "no failure";
        } catch (const ServiceError& e) {
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
        }
    }
}

TEST(MusicBrainz, SearchesAreOneSecondApartAfterTheEndOfTheLastEvenAFailedOneAndAcrossThreads)
{
    std::atomic<int> calls{0};
    FakeHttpServer server([&](const FakeRequest&) {
        // Each reply takes a while, so spacing from the start would be too short.
        FakeResponse r = ++calls == 2 ? FakeResponse::json("{}", 500, "Internal Server Error")
                                      : FakeResponse::json(R"({"recordings": []})");
        r.delay_ms = 300;
        return r;
    });
    ScopedEnv url("SELVANE_MUSICBRAINZ_URL", server.url());
    mb_search(QStringLiteral("A"), QStringLiteral("1"));
    const double end_first = _mb_last_req();
    EXPECT_THROW(mb_search(QStringLiteral("A"), QStringLiteral("2")), ServiceError);
    const double end_failed = _mb_last_req();
    EXPECT_GT(end_failed, end_first);

    std::thread other([] { mb_search(QStringLiteral("B"), QStringLiteral("3")); });
    mb_search(QStringLiteral("C"), QStringLiteral("4"));
    other.join();

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_GE(requests[1].received_at - end_first, 1.0);
    EXPECT_GE(requests[2].received_at - end_failed, 1.0);
    // The two threads' requests: the later one starts a second after the earlier one ended.
    EXPECT_GE(requests[3].received_at - requests[2].received_at, 1.3);
}

TEST(MusicBrainz, ATricklingReplyIsCutAfterThirtySeconds)
{
    FakeResponse slow = FakeResponse::json(QByteArray(400, ' '));
    slow.trickle_ms = 250;
    FakeHttpServer server([&](const FakeRequest&) { return slow; });
    ScopedEnv url("SELVANE_MUSICBRAINZ_URL", server.url());
    // Let a preceding search's spacing pass, so only the request is timed.
    while (steady_seconds() < _mb_last_req() + 1.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double start = steady_seconds();
    try {
        mb_search(QStringLiteral("A"), QStringLiteral("T"));
        ADD_FAILURE() << "no failure";
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("MusicBrainz Zeitüberschreitung: Zeitüberschreitung nach 30 s"));
    }
    const double elapsed = steady_seconds() - start;
    EXPECT_GE(elapsed, 30.0);
    EXPECT_LT(elapsed, 31.0);
}
