/*
 * Tests the shared HTTP fetch with its limits and refusals, the image fetches, and the wording of
 * service failures, with local fake servers in place of the real ones. Failures are told apart by
 * type: HttpTimeout is caught ahead of ServiceError, so a time-out cannot pass for an ordinary
 * error or the reverse. Image fetches turn a missing image into an empty result but let a time-out
 * through. Several tests measure real elapsed time, so their bounds and the servers' delays have
 * to be changed together.
 */
#include "services/coverart.h"
#include "services/discogs.h"
#include "services/encoding.h"
#include "services/http.h"
#include "services/musicbrainz.h"
#include "services/spotify.h"
#include "support/services_fixtures.h"
#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>

using namespace selvane;
using selvane::test::FakeHttpServer;
using selvane::test::FakeRequest;
using selvane::test::FakeResponse;
using selvane::test::ScopedEnv;
using selvane::test::steady_seconds;

TEST(Http, GetSendsTheGivenHeadersAndTheAddressAsItStandsAndReturnsTheWholeBody)
{
    // A body this large is unlikely to arrive in one piece. Every 97th byte is replaced by a
    // letter that depends on its offset (offset 0 gives a, offset 97 gives t), so a lost or
    // misplaced piece shows in the comparison.
    QByteArray big(300000, 'x');
    for (int i = 0; i < big.size(); i += 97)
        big[i] = char('a' + i % 26);
    FakeHttpServer server([&](const FakeRequest&) { return FakeResponse::json(big); });
    // Mixes escapes, a bare plus, a tilde and a slash in the query. Decoding and encoding again
    // anywhere on the way could change one of them, and a signed address must reach the server as
    // it was signed.
    const QString target = QStringLiteral("/p/a%20b?q=recording%3A%22x%22+y&k=%C3%A9~/z");
    const QByteArray body = _http_get(server.url() + target, {{"User-Agent", "UA test/1"}, {"X-Extra", "v"}}, 5);
    EXPECT_EQ(body, big);
    ASSERT_EQ(server.request_count(), 1);
    const FakeRequest r = server.requests().first();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, target.toUtf8());
    EXPECT_EQ(r.header("User-Agent"), QByteArray("UA test/1"));
    EXPECT_EQ(r.header("X-Extra"), QByteArray("v"));
}

TEST(Http, AFinalStatusOutsideTwoHundredIsAnErrorAndSoIsARefusedConnection)
{
    struct Case {
        int status;
        QByteArray reason;
        QString message;
    };
    const Case cases[] = {
        {404, "Not Found", QStringLiteral("HTTP-Fehler 404: Not Found")},
        {500, "Internal Server Error", QStringLiteral("HTTP-Fehler 500: Internal Server Error")},
        {401, "Unauthorized", QStringLiteral("HTTP-Fehler 401: Unauthorized")},
    };
    for (const Case& c : cases) {
        // Each case gets its own server; the handler refers to c, which outlives it within the
        // loop pass.
        FakeHttpServer server([&](const FakeRequest&) { return FakeResponse::json("{}", c.status, c.reason); });
        try {
            _http_get(server.url() + QStringLiteral("/x"));
            ADD_FAILURE() << "no error for " << c.status;
        } catch (const HttpTimeout&) {
            ADD_FAILURE() << "a status is no time-out";
        } catch (const ServiceError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }

    // Port 1 on the loopback refuses; the message must not carry the query,
    // which may hold a key.
    try {
        _http_get(QStringLiteral("http://127.0.0.1:1/v2/lookup?client=SECRETKEY123&x=1"));
        ADD_FAILURE() << "no error for a refused connection";
    } catch (const HttpTimeout&) {
        ADD_FAILURE() << "a refused connection is no time-out";
    } catch (const ServiceError& e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_FALSE(e.message().contains(QStringLiteral("SECRETKEY123"))) << e.message().toStdString();
    }
}

TEST(Http, RedirectsAreFollowedToTheImage)
{
    FakeHttpServer server([](const FakeRequest& r) {
        if (r.path() == "/release/abc/front")
            return FakeResponse::redirect("/images/abc-front.jpg");
        if (r.path() == "/images/abc-front.jpg")
            return FakeResponse::json(QByteArray("\xFF\xD8\xFF\xE0 jpeg bytes", 15));
        return FakeResponse::json("{}", 404, "Not Found");
    });
    ScopedEnv env("SELVANE_COVERART_URL", server.url());
    const auto cover = fetch_cover_art(QStringLiteral("abc"));
    ASSERT_TRUE(cover.has_value());
    EXPECT_EQ(*cover, QByteArray("\xFF\xD8\xFF\xE0 jpeg bytes", 15));
    // Two requests show that the image came by way of the redirect, whose target is a path without
    // a host and is resolved against the same server.
    ASSERT_EQ(server.request_count(), 2);
    EXPECT_EQ(server.requests().at(1).path(), "/images/abc-front.jpg");
}

TEST(Http, OnlyWebAddressesAreFetchedNorRedirectedTo)
{
    // The file really exists and is readable, so a fetch that did open local files would succeed
    // here and be noticed.
    const QString local = test::make_temp_dir() + QStringLiteral("/hostname");
    test::write_file(local, "local secret");
    FakeHttpServer server([&](const FakeRequest& r) {
        if (r.path() == "/to-file")
            return FakeResponse::redirect("file://" + QFile::encodeName(local));
        if (r.path() == "/to-ftp")
            return FakeResponse::redirect("ftp://127.0.0.1/x.jpg");
        return FakeResponse::json("img");
    });
    // Covers a file address, a bare path without a scheme, inline data, another protocol, and http
    // without a host.
    const QString direct[] = {QStringLiteral("file://") + local, local, QStringLiteral("data:image/png;base64,AAAA"),
                              QStringLiteral("ftp://127.0.0.1/x.jpg"), QStringLiteral("http:///nohost")};
    for (const QString& url : direct) {
        EXPECT_THROW(_http_get(url), ServiceError) << url.toStdString();
        // The same refusal that _http_get throws becomes "no image" here, since only time-outs are
        // passed on by the image fetch.
        EXPECT_FALSE(fetch_url_image(url).has_value()) << url.toStdString();
    }
    // The first address is acceptable and only the target is not, so the scheme has to be checked
    // again at each redirect.
    for (const char* path : {"/to-file", "/to-ftp"}) {
        try {
            _http_get(server.url() + QLatin1String(path));
            ADD_FAILURE() << "redirect followed: " << path;
        } catch (const HttpTimeout&) {
            ADD_FAILURE() << "a refused redirect is no time-out";
        } catch (const ServiceError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("http"))) << e.message().toStdString();
        }
    }
    // An ordinary address on the same server still works, so the refusals above were not caused by
    // a dead server.
    EXPECT_EQ(_http_get(server.url() + QStringLiteral("/img")), QByteArray("img"));
}

TEST(Http, ATricklingBodyIsCutAtTheHardLimit)
{
    FakeResponse slow = FakeResponse::json(QByteArray(200, 'x'));
    slow.trickle_ms = 100; // 20 s in all, never silent long enough for the inner limit
    FakeHttpServer server([&](const FakeRequest&) { return slow; });
    const double start = steady_seconds();
    try {
        // The limit of 1.0 s covers the whole transfer. Bytes keep arriving every 100 ms, so a
        // limit on silence alone would let this run to its end.
        _http_get(server.url() + QStringLiteral("/slow"), {}, 1.0);
        ADD_FAILURE() << "no time-out";
    } catch (const HttpTimeout& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Zeitüberschreitung nach 1 s"));
    }
    const double elapsed = steady_seconds() - start;
    // The lower bound catches a request given up too early, the upper one a limit that is noticed
    // only when the body ends.
    EXPECT_GE(elapsed, 1.0);
    EXPECT_LT(elapsed, 2.0);
}

TEST(Http, SilenceLongerThanTheInnerWaitLimitIsATimeOut)
{
    FakeResponse late = FakeResponse::json("{}");
    // The delay has to stay well above the 1000 ms wait limit and the 3 s bound below; otherwise a
    // reply that was simply awaited would look like a time-out in time.
    late.delay_ms = 4000;
    FakeHttpServer server([&](const FakeRequest&) { return late; });
    HttpRequest request;
    request.url = server.url() + QStringLiteral("/late");
    request.wait_ms = 1000; // no hard limit: only the inner one can end it
    const double start = steady_seconds();
    try {
        http_fetch(request);
        ADD_FAILURE() << "no time-out";
    } catch (const HttpTimeout& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Zeitüberschreitung nach 1 s"));
    }
    EXPECT_LT(steady_seconds() - start, 3.0);
}

TEST(Http, PostSendsItsBodyAndHeaders)
{
    // The server sends back the body it received, so one comparison covers both the sending and
    // the returning.
    FakeHttpServer server([](const FakeRequest& r) { return FakeResponse::json("echo:" + r.body); });
    HttpRequest request;
    request.method = "POST";
    request.url = server.url() + QStringLiteral("/api/token");
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = "grant_type=client_credentials";
    EXPECT_EQ(http_fetch(request), QByteArray("echo:grant_type=client_credentials"));
    const FakeRequest r = server.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
}

TEST(Http, ManyThreadsFetchAtOnceAndTimedOutRequestsAreReleased)
{
    FakeHttpServer server([](const FakeRequest& r) {
        if (r.path() == "/slow") {
            FakeResponse slow = FakeResponse::json(QByteArray(100, 's'));
            // 100 bytes at 50 ms each take about 5 s, far beyond the 0.3 s that the workers allow.
            slow.trickle_ms = 50;
            return slow;
        }
        return FakeResponse::json(r.target);
    });
    std::vector<std::thread> workers;
    std::atomic<int> ok{0};
    std::atomic<int> timed_out{0};
    for (int t = 0; t < 6; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                // Each request has its own target and the server echoes it, so replies mixed up
                // between threads would fail the comparison.
                const QString target = QStringLiteral("/w%1/%2").arg(t).arg(i);
                // An exception that leaves a thread function ends the whole process, so both kinds
                // are caught here. An ordinary error raises neither counter and shows up in the
                // totals.
                try {
                    // Threads 0 and 3 take the slow path: 2 threads with 3 rounds each give 6
                    // time-outs. The other 4 threads give 12 matching replies.
                    if (t % 3 == 0) {
                        _http_get(server.url() + QStringLiteral("/slow"), {}, 0.3);
                    } else if (_http_get(server.url() + target, {}, 5) == target.toUtf8()) {
                        ++ok;
                    }
                } catch (const HttpTimeout&) {
                    ++timed_out;
                } catch (const ServiceError&) {
                }
            }
        });
    }
    // The workers use the server and the counters by reference, so they all have to end before the
    // counters are read and the server goes out of scope.
    for (std::thread& w : workers)
        w.join();
    EXPECT_EQ(ok.load(), 12);
    EXPECT_EQ(timed_out.load(), 6);
}

TEST(CoverArt, AMissingFrontImageOrAnEmptyIdGivesNoneAndATimeOutIsRaised)
{
    FakeResponse slow = FakeResponse::json(QByteArray(50, 'x'));
    // Has to stay above the 8-second image limit, so that the last check ends by the limit and not
    // by a reply.
    slow.delay_ms = 9500;
    FakeHttpServer server([&](const FakeRequest& r) {
        if (r.path().contains("slow"))
            return slow;
        return FakeResponse::json("{}", 404, "Not Found");
    });
    ScopedEnv env("SELVANE_COVERART_URL", server.url());
    ScopedEnv contact("SELVANE_CONTACT_EMAIL", QStringLiteral("dj@example.org"));
    // An empty id must be turned away before any request is made.
    EXPECT_FALSE(fetch_cover_art(QString()).has_value());
    EXPECT_EQ(server.request_count(), 0);
    EXPECT_FALSE(fetch_cover_art(QStringLiteral("no-front")).has_value());
    EXPECT_FALSE(fetch_url_image(QString()).has_value());
    EXPECT_FALSE(fetch_url_image(server.url() + QStringLiteral("/img/none.jpg")).has_value());
    // Three calls were made since the count of 0, but only two requests arrived: the empty address
    // sends nothing.
    ASSERT_EQ(server.request_count(), 2);
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].target, "/release/no-front/front");
    // The two fetches identify themselves differently: the contact is in brackets for the cover
    // archive and follows a plus for other image addresses.
    EXPECT_EQ(requests[0].header("User-Agent"), QByteArray("Vantorel_-_Selvane_v1.0.0 (dj@example.org)"));
    EXPECT_EQ(requests[1].header("User-Agent"), QByteArray("Vantorel_-_Selvane_v1.0.0 +dj@example.org"));

    // The 8-second limit of an image, raised so the caller can say so.
    EXPECT_THROW(fetch_url_image(server.url() + QStringLiteral("/img/slow.jpg")), HttpTimeout);
}

TEST(ServiceMessages, EveryFailureSpeaksTheInterfaceLanguageAndGermanStaysAsItWas)
{
    FakeHttpServer server([](const FakeRequest& r) {
        if (r.path() == "/gone")
            return FakeResponse::json("{}", 404, "Not Found");
        return FakeResponse::json("{}", 503, "Service Unavailable");
    });
    ScopedEnv mb("SELVANE_MUSICBRAINZ_URL", server.url());
    // An empty key makes the last row fail whatever credentials the build supplies.
    ScopedEnv key("SELVANE_DISCOGS_CONSUMER_KEY", QString());
    // Only the /gone and MusicBrainz rows need the server. The ftp address is refused before
    // sending, the parsers get their text directly, and the time-out is built by hand so that
    // nobody waits 8 s for it. search_failure() returns the exception, which is why that row
    // throws it itself. "[1, 2]" is valid JSON and fails only for not being an object.
    test::expect_worded_failures(
        {QStringLiteral("de"), QStringLiteral("en")},
        {
            {[&] { _http_get(server.url() + QStringLiteral("/gone")); },
             {QStringLiteral("HTTP-Fehler 404: Not Found"), QStringLiteral("HTTP error 404: Not Found")}},
            {[] { _http_get(QStringLiteral("ftp://127.0.0.1/x.jpg")); },
             {QStringLiteral("Adresse abgelehnt: nur http und https sind erlaubt"),
              QStringLiteral("address refused: only http and https are allowed")}},
            {[] { mb_search(QStringLiteral("Ибица"), QStringLiteral("Café “Sunset”")); },
             {QStringLiteral("MusicBrainz nicht erreichbar: HTTP-Fehler 503: Service Unavailable"),
              QStringLiteral("MusicBrainz not reachable: HTTP error 503: Service Unavailable")}},
            {[] { throw search_failure(QStringLiteral("Discogs"), HttpTimeout(timeout_message(8.0))); },
             {QStringLiteral("Discogs Zeitüberschreitung: Zeitüberschreitung nach 8 s"),
              QStringLiteral("Discogs timed out: timed out after 8 s")}},
            {[] { parse_json_object("[1, 2]"); },
             {QStringLiteral("ungültige JSON-Antwort (kein Objekt)"), QStringLiteral("invalid JSON reply (not an object)")}},
            {[] { parse_discogs_token_reply("oauth_token=abc"); },
             {QStringLiteral("Unerwartete Antwort von Discogs: oauth_token_secret fehlt"),
              QStringLiteral("Unexpected reply from Discogs: oauth_token_secret missing")}},
            {[] { map_spotify_track(QJsonObject()); },
             {QStringLiteral("Unerwartete Antwort von Spotify: »name« fehlt"),
              QStringLiteral("Unexpected reply from Spotify: “name” missing")}},
            {[] { _discogs_oauth_header(QStringLiteral("GET"), QStringLiteral("https://api.discogs.com/x")); },
             {QStringLiteral("Discogs-Zugang dieser Ausgabe fehlt: Consumer Key oder Consumer Secret der Anwendung "
                             "ist nicht gesetzt."),
              QStringLiteral("This build has no Discogs access: the application's consumer key or consumer secret "
                             "is not set.")}},
        });
}
