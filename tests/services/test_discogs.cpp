/*
 * Exercises the Discogs sign-in and search against a fake HTTP server and inspects the requests it
 * recorded. Sign-in runs from request token to authorize address to access token, each step fed by
 * the one before. A search is signed or plain depending on the token held in memory at that
 * moment, and since that token is shared by the whole process, the test that sets it clears it
 * again. The mapping of a hit to a record is checked without a server.
 */
#include "services/credentials.h"
#include "services/discogs.h"
#include "support/services_fixtures.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace selvane;
using selvane::test::FakeHttpServer;
using selvane::test::FakeRequest;
using selvane::test::FakeResponse;
using selvane::test::ScopedEnv;

namespace {

// Returns the names in the order they appear, so one comparison covers both the set of parameters
// and their sorting. A name counts only after the leading "OAuth " or after a comma and blank:
// OAuth a="1", b="2" gives a and b. This relies on commas inside values being percent-encoded.
QStringList header_names(const QByteArray& header)
{
    QStringList names;
    static const QRegularExpression name(QStringLiteral("(?:^OAuth |, )([a-z_]+)="));
    for (auto it = name.globalMatch(QString::fromUtf8(header)); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// Returns the value as sent, still percent-encoded, or an empty string when the name is absent.
// The name is searched anywhere in the header and goes into the pattern unescaped, so pass the
// full parameter name.
QString header_value(const QByteArray& header, const QString& name)
{
    const QRegularExpression re(name + QStringLiteral("=\"([^\"]*)\""));
    return re.match(QString::fromUtf8(header)).captured(1);
}

// Directs the API to the given server for as long as the object lives. The web address is a
// different host, so a test can tell which of the two an address was built from. Empty key and
// secret give the case of a build without consumer credentials.
struct DiscogsEnv {
    explicit DiscogsEnv(const QString& url, const QString& key = QStringLiteral("AbCdEfGhIjKlMnOpQrSt"),
                        const QString& secret = QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYzAbCdEf"))
        : api("SELVANE_DISCOGS_API_URL", url), web("SELVANE_DISCOGS_WEB_URL", QStringLiteral("https://discogs.test")),
          key_env("SELVANE_DISCOGS_CONSUMER_KEY", key), secret_env("SELVANE_DISCOGS_CONSUMER_SECRET", secret),
          contact("SELVANE_CONTACT_EMAIL", QStringLiteral("dj@example.org"))
    {
    }
    ScopedEnv api, web, key_env, secret_env, contact;
};

LookupResult parse_first(const QByteArray& hit, const QString& artist = QStringLiteral("Searched"),
                         const QString& title = QStringLiteral("Song"))
{
    // The hit becomes the only entry of a reply. If nothing is parsed, the check records the
    // failure and an empty result is returned, so the caller's comparisons still run instead of
    // reading an empty optional.
    const auto r =
        parse_discogs_search(QJsonDocument::fromJson("{\"results\": [" + hit + "]}").object(), artist, title);
    EXPECT_TRUE(r.has_value());
    return r.value_or(LookupResult{});
}

} // namespace

TEST(Discogs, ConnectFlowRequestsAndStoresTheAccessToken)
{
    // Token replies are form-encoded text, despite the helper's name. The %20 in the request token
    // tests the round trip: it is decoded to "req tok" on reading and encoded again in the
    // authorize address and in the next header.
    FakeHttpServer server([](const FakeRequest& r) {
        if (r.path() == "/oauth/request_token")
            return FakeResponse::json("oauth_token=req%20tok&oauth_token_secret=reqsec&oauth_callback_confirmed=true");
        if (r.path() == "/oauth/access_token")
            return FakeResponse::json("oauth_token=acctok&oauth_token_secret=accsec");
        return FakeResponse::json("{}", 404, "Not Found");
    });
    DiscogsEnv env(server.url());

    const auto [req_token, req_secret] = _discogs_get_request_token();
    EXPECT_EQ(req_token, QStringLiteral("req tok"));
    EXPECT_EQ(req_secret, QStringLiteral("reqsec"));
    EXPECT_EQ(discogs_authorize_url(req_token),
              QStringLiteral("https://discogs.test/de/oauth/authorize?oauth_token=req%20tok"));

    // A PIN copied from a web page may bring blanks and a line end along; it has to be trimmed
    // before it goes into the header, where it is checked as PIN42 below.
    const auto [token, secret] = _discogs_get_access_token(req_token, req_secret, QStringLiteral("  PIN42 \n"));
    EXPECT_EQ(token, QStringLiteral("acctok"));
    EXPECT_EQ(secret, QStringLiteral("accsec"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    const FakeRequest& rt = requests[0];
    EXPECT_EQ(rt.method, "GET");
    EXPECT_EQ(rt.target, "/oauth/request_token");
    EXPECT_EQ(rt.header("User-Agent"), QByteArray("Vantorel_-_Selvane_v1.0.0 +dj@example.org"));
    const QByteArray rt_auth = rt.header("Authorization").value_or(QByteArray());
    // The names are sorted. oauth_callback belongs to this first step only; oauth_token and
    // oauth_verifier appear in the second, once there is a token to exchange.
    EXPECT_EQ(header_names(rt_auth),
              QStringList({"oauth_callback", "oauth_consumer_key", "oauth_nonce", "oauth_signature",
                           "oauth_signature_method", "oauth_timestamp", "oauth_version"}));
    // In OAuth 1.0a "oob" means out of band: the user gets a code to type in, and no redirect
    // takes place.
    EXPECT_EQ(header_value(rt_auth, "oauth_callback"), QStringLiteral("oob"));
    EXPECT_EQ(header_value(rt_auth, "oauth_consumer_key"), QStringLiteral("AbCdEfGhIjKlMnOpQrSt"));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(header_value(rt_auth, "oauth_nonce")).hasMatch());
    // A missing or malformed timestamp converts to 0 and so fails the five-second bound as well.
    const qint64 stamp = header_value(rt_auth, "oauth_timestamp").toLongLong();
    EXPECT_LE(std::abs(stamp - QDateTime::currentSecsSinceEpoch()), 5);

    const FakeRequest& at = requests[1];
    EXPECT_EQ(at.method, "POST");
    EXPECT_EQ(at.target, "/oauth/access_token");
    // The POST has no body: all the OAuth parameters travel in the Authorization header, and the
    // content type is sent all the same.
    EXPECT_EQ(at.body, QByteArray());
    EXPECT_EQ(at.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    const QByteArray at_auth = at.header("Authorization").value_or(QByteArray());
    EXPECT_EQ(header_names(at_auth),
              QStringList({"oauth_consumer_key", "oauth_nonce", "oauth_signature", "oauth_signature_method",
                           "oauth_timestamp", "oauth_token", "oauth_verifier", "oauth_version"}));
    // Encoded exactly once; encoding a token that was never decoded would give req%2520tok.
    EXPECT_EQ(header_value(at_auth, "oauth_token"), QStringLiteral("req%20tok"));
    EXPECT_EQ(header_value(at_auth, "oauth_verifier"), QStringLiteral("PIN42"));
}

TEST(Discogs, ConnectFlowFailures)
{
    FakeHttpServer server(
        [](const FakeRequest&) { return FakeResponse::json("oauth_problem=signature_invalid", 401, "Unauthorized"); });
    {
        // The build supplies no consumer credentials: nothing is sent.
        DiscogsEnv env(server.url(), QString(), QString());
        try {
            _discogs_get_request_token();
            ADD_FAILURE() << "no failure";
        } catch (const ServiceError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Consumer Key"))) << e.message().toStdString();
        }
        // The access token step needs the consumer credentials too and has to fail before sending,
        // as the count of 0 confirms.
        EXPECT_THROW(_discogs_get_access_token("t", "s", "1"), ServiceError);
        EXPECT_EQ(server.request_count(), 0);
    }
    // The empty credentials ended with the block above, so from here on requests do reach the
    // server and its 401 is what fails.
    DiscogsEnv env(server.url());
    try {
        _discogs_get_access_token("t", "s", "bad pin");
        ADD_FAILURE() << "no failure";
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("HTTP-Fehler 401: Unauthorized"));
    }
    // A reply with a token but no secret is refused; half a pair could not sign anything later.
    server.set_handler([](const FakeRequest&) { return FakeResponse::json("oauth_token=only"); });
    EXPECT_THROW(_discogs_get_request_token(), ServiceError);
}

TEST(Discogs, SearchRequestsSignedWhenConnectedAndSpacedApart)
{
    FakeHttpServer server([](const FakeRequest&) {
        return FakeResponse::json(R"({"pagination": {"items": 1}, "results": [{"title": "Daft Punk - Discovery",
            "year": "2001", "style": ["House"], "genre": ["Electronic"], "label": ["Virgin"], "catno": "7243 8 49606 2 7",
            "cover_image": "https://img.test/d.jpg"}]})");
    });
    DiscogsEnv env(server.url());

    // The saved token alone decides on signing: cleared for the first search, set for the second,
    // cleared again for the tests that follow. The saves must stay in this order around the two
    // calls.
    _discogs_save_token(QString(), QString());
    // With an empty title the query is just the artist, without a trailing plus.
    const auto unsigned_hit = discogs_search(QStringLiteral("Daft Punk"), QString());
    _discogs_save_token(QStringLiteral("acctok"), QStringLiteral("accsec"));
    const auto signed_hit = discogs_search(QStringLiteral("Daft Punk"), QStringLiteral("One More Time"));
    _discogs_save_token(QString(), QString());

    ASSERT_TRUE(signed_hit.has_value());
    EXPECT_EQ(unsigned_hit->record.value("artist"), QStringLiteral("Daft Punk"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].target, "/database/search?q=Daft+Punk&type=release&per_page=5");
    EXPECT_FALSE(requests[0].header("Authorization").has_value());
    EXPECT_EQ(requests[1].target, "/database/search?q=Daft+Punk+One+More+Time&type=release&per_page=5");
    const QByteArray auth = requests[1].header("Authorization").value_or(QByteArray());
    // The search parameters stand in the header beside the oauth_ ones and are sorted with them.
    // In the header a blank is %20, while the address of the same request uses a plus.
    EXPECT_EQ(header_names(auth),
              QStringList({"oauth_consumer_key", "oauth_nonce", "oauth_signature", "oauth_signature_method",
                           "oauth_timestamp", "oauth_token", "oauth_version", "per_page", "q", "type"}));
    EXPECT_EQ(header_value(auth, "q"), QStringLiteral("Daft%20Punk%20One%20More%20Time"));
    EXPECT_EQ(requests[1].header("User-Agent"), QByteArray("Vantorel_-_Selvane_v1.0.0 +dj@example.org"));
    // The gap applies between any two searches here, signed or not, and makes this test take at
    // least a second.
    EXPECT_GE(requests[1].received_at - requests[0].received_at, 1.0);
}

TEST(Discogs, FirstHitMapping)
{
    // The year is a number here and a string in the search test above; both forms have to work.
    // With no searched artist, the part of the hit's title before the dash is used, while the
    // track title stays empty.
    LookupResult full = parse_first(R"({"title": "Daft Punk - Discovery", "year": 2001, "style": ["French House"],
        "genre": ["Electronic"], "label": ["Virgin", "EMI"], "catno": "V2940", "cover_image": "https://img.test/c.jpg"})",
                                    QString(), QString());
    // Style is preferred to genre, and only the first of the two labels is used. Two blanks
    // separate label and catalogue number.
    LookupResult want;
    want.record = {{"title", ""},
                   {"artist", "Daft Punk"},
                   {"album", "Discovery"},
                   {"albumartist", "Daft Punk"},
                   {"date", "2001"},
                   {"genre", "French House"},
                   {"comment", "Label: Virgin  Cat: V2940"},
                   {"bpm", ""},
                   {"energy", ""},
                   {"tracknumber", ""}};
    want._display = QStringLiteral("Daft Punk — Discovery (2001)");
    want._cover_url = QStringLiteral("https://img.test/c.jpg");
    EXPECT_EQ(full, want);

    struct Case {
        QByteArray hit;
        QString key;
        QString value;
    };
    // A title without " - " leaves the artist empty and is not trimmed, so the dash and its blank
    // are followed by the two leading blanks. The split is at the first " - ": "A - B - C" gives
    // album "B - C". A catalogue number of "none" is dropped in any case, but only as the whole
    // value, so "Nonesuch 1" stays. Year 0 counts as unknown and also loses its brackets in the
    // display text. A searched artist and title take precedence over the hit.
    const Case cases[] = {
        {R"({"title": "  Untitled Mix "})", "_display", " —   Untitled Mix "},
        {R"({"title": "Untitled"})", "albumartist", ""},
        {R"({"title": "A - B", "genre": ["Rock"]})", "genre", "Rock"},
        {R"({"title": "A - B", "style": [], "genre": ["Rock"]})", "genre", "Rock"},
        {R"({"title": "A - B"})", "comment", "Label: "},
        {R"({"title": "A - B", "catno": "none", "label": ["L"]})", "comment", "Label: L"},
        {R"({"title": "A - B", "catno": "None"})", "comment", "Label: "},
        {R"({"title": "A - B", "catno": "NONE"})", "comment", "Label: "},
        {R"({"title": "A - B", "catno": "Nonesuch 1"})", "comment", "Label:   Cat: Nonesuch 1"},
        {R"({"title": "A - B", "year": 0})", "date", ""},
        {R"({"title": "A - B", "year": 0})", "_display", "A — B"},
        {R"({"title": "A - B - C"})", "album", "B - C"},
        {R"({"title": "A - B"})", "artist", "Searched"},
        {R"({"title": "A - B"})", "title", "Song"},
    };
    for (const Case& c : cases) {
        const LookupResult r = parse_first(c.hit);
        // _display is a field of the result and not an entry of the record, so the table uses its
        // name as a special key.
        const QString got = c.key == "_display" ? r._display : r.record.value(c.key);
        EXPECT_EQ(got, c.value) << c.hit.toStdString() << " " << c.key.toStdString();
    }
    // An empty result list and a reply without any list both mean no match, not an error.
    EXPECT_FALSE(parse_discogs_search(QJsonDocument::fromJson(R"({"results": []})").object(), "a", "b").has_value());
    EXPECT_FALSE(parse_discogs_search(QJsonObject(), "a", "b").has_value());
}

TEST(Discogs, SearchFailuresCarryTheirDisplayText)
{
    // A search failure wraps the HTTP message behind the service name, so the text can be shown as
    // it is.
    FakeHttpServer server([](const FakeRequest&) { return FakeResponse::json("{}", 502, "Bad Gateway"); });
    DiscogsEnv env(server.url());
    try {
        discogs_search("A", "T");
        ADD_FAILURE() << "no failure";
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Discogs nicht erreichbar: HTTP-Fehler 502: Bad Gateway"));
    }
    server.set_handler([](const FakeRequest&) { return FakeResponse::json("not json"); });
    try {
        discogs_search("A", "T");
        ADD_FAILURE() << "no failure";
    } catch (const ServiceError& e) {
        // Only the beginning is compared, which leaves the parser's own detail after it open.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Discogs nicht erreichbar: ungültige JSON-Antwort")));
    }
    // A valid reply without hits is an ordinary outcome and must not throw.
    server.set_handler([](const FakeRequest&) { return FakeResponse::json(R"({"results": []})"); });
    EXPECT_FALSE(discogs_search("A", "T").has_value());
}
