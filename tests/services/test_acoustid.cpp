/*
 * Runs the audio lookup end to end against a fake HTTP server and an fpcalc found through PATH,
 * then checks the two reply parsers on their own. A lookup runs fpcalc on a file, sends the
 * fingerprint to /v2/lookup, picks the best scored recording and asks /ws/2/recording/ for its
 * release. Service addresses, contact and PATH reach the code through environment variables, so an
 * AcoustidFake has to be alive while a lookup runs. The tests also count the requests the server
 * received, which shows how far a lookup got before it ended.
 */
#include "services/acoustid.h"
#include "support/services_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <mutex>

using namespace selvane;
using selvane::test::FakeHttpServer;
using selvane::test::FakeRequest;
using selvane::test::FakeResponse;
using selvane::test::ScopedEnv;

namespace {

// Serves as the whole PATH in the fake, so the lookup finds the fpcalc in this directory and not
// one installed on the machine. The macro has to expand to a string literal, because
// QStringLiteral takes nothing else.
const QString kStandIns = QStringLiteral(SELVANE_TEST_DATA_DIR);

QString audio_file()
{
    // The 64 zero bytes hold no audio: the duration of 187 and the fingerprint expected in the
    // first test come from the fpcalc in kStandIns, not from this content.
    const QString path = QDir(test::make_temp_dir(QStringLiteral("acoustid"))).filePath(QStringLiteral("track.mp3"));
    test::write_file(path, QByteArray(64, '\0'));
    return path;
}

// The scores are 0.9, 0.95 and none. r2 wins although it stands second, and its first recording,
// mb-rec, is taken over mb-other. r3 must not win by being last.
const QByteArray kLookupReply = R"({"status": "ok", "results": [
  {"id": "r1", "score": 0.9, "recordings": [{"id": "mb-low", "title": "Low", "artists": [{"name": "X"}]}]},
  {"id": "r2", "score": 0.95, "recordings": [
     {"id": "mb-rec", "title": "Teardrop", "artists": [{"id": "a", "name": "Massive Attack"}, {"name": "Fraser"}]},
     {"id": "mb-other", "title": "Other"}]},
  {"id": "r3", "recordings": [{"id": "mb-none", "title": "No score"}]}]})";

// AcoustID and MusicBrainz on one fake server.
struct AcoustidFake {
    // Both service addresses lead to the one server, so answer() tells the services apart by path
    // alone.
    AcoustidFake()
        : server([this](const FakeRequest& r) { return answer(r); }),
          acoustid("SELVANE_ACOUSTID_API_URL", server.url()), mb("SELVANE_MUSICBRAINZ_URL", server.url()),
          contact("SELVANE_CONTACT_EMAIL", QStringLiteral("dj@example.org")), path("PATH", kStandIns)
    {
    }

    FakeResponse answer(const FakeRequest& r)
    {
        // The reply is copied under the lock, so a setter called from another thread cannot change
        // it halfway. Any path other than the two known ones gets a 404.
        std::lock_guard lock(mutex);
        if (r.path() == "/v2/lookup")
            return lookup;
        if (r.path().startsWith("/ws/2/recording/"))
            return follow_up;
        return FakeResponse::json("{}", 404, "Not Found");
    }
    void set_lookup(const FakeResponse& r)
    {
        std::lock_guard lock(mutex);
        lookup = r;
    }
    void set_follow_up(const FakeResponse& r)
    {
        std::lock_guard lock(mutex);
        follow_up = r;
    }

    // The order of the members matters. The mutex and both replies are built before the server
    // whose handler uses them, and the server before the variables that take its url().
    // Destruction runs the other way round.
    std::mutex mutex;
    FakeResponse lookup = FakeResponse::json(kLookupReply);
    // The first release supplies album, date and release id; of its full date only the year 1998
    // ends up in the record. The second has no date and must be passed over.
    FakeResponse follow_up = FakeResponse::json(R"({"id": "mb-rec", "title": "Teardrop", "releases": [
        {"id": "rel-m", "title": "Mezzanine", "date": "1998-04-20"}, {"id": "rel-2", "title": "Later"}]})");
    FakeHttpServer server;
    ScopedEnv acoustid, mb, contact, path;
};

} // namespace

TEST(AcoustId, FingerprintLookupAndMusicBrainzFollowUp)
{
    AcoustidFake fake;
    // The key has a blank and a slash to show the encoding: the target below carries the blank as
    // %20 and the slash unchanged.
    const auto result = acoustid_lookup(audio_file(), QStringLiteral("app key/1"));
    ASSERT_TRUE(result.has_value());

    LookupResult want;
    // The whole result is compared, so entries that neither reply fills are listed with empty
    // text. The releases name no artist, and the album artist is the joined track artists.
    want.record = {{"title", "Teardrop"},
                   {"artist", "Massive Attack, Fraser"},
                   {"album", "Mezzanine"},
                   {"albumartist", "Massive Attack, Fraser"},
                   {"date", "1998"},
                   {"tracknumber", ""},
                   {"genre", ""},
                   {"bpm", ""},
                   {"key", ""},
                   {"energy", ""},
                   {"comment", ""}};
    want._display = QStringLiteral("Massive Attack, Fraser — Teardrop");
    want._release_id = QStringLiteral("rel-m");
    EXPECT_EQ(*result, want);

    const auto requests = fake.server.requests();
    ASSERT_EQ(requests.size(), 2);
    // The pluses in meta separate its values and stay as they are, while a plus inside the
    // fingerprint has to go out as %2B, or a server would read it as a blank.
    EXPECT_EQ(requests[0].target, "/v2/lookup?client=app%20key/1&meta=recordings+releases+artists+compress"
                                  "&duration=187&fingerprint=AQADtE%2BmSk/x%3D");
    EXPECT_EQ(requests[0].header("User-Agent"), QByteArray("Vantorel_-_Selvane_v1.0.0 (dj@example.org)"));
    EXPECT_EQ(requests[1].target, "/ws/2/recording/mb-rec?inc=releases+artists&fmt=json");
    EXPECT_EQ(requests[1].header("User-Agent"), QByteArray("Vantorel_-_Selvane_v1.0.0 (dj@example.org)"));
    // Measured where the requests arrive: the follow-up may not come straight after the lookup. A
    // successful lookup is therefore slow by design.
    EXPECT_GE(requests[1].received_at - requests[0].received_at, 1.0);
}

TEST(AcoustId, BestScoreAndNoMatch)
{
    struct Case {
        QByteArray reply;
        QString title; // empty: no match
    };
    // In order: the highest score wins; of two equal scores the first wins; an unscored result
    // loses even to 0.1; a best result without recordings means no match, not a fall back to the
    // 0.5 one; the last three replies carry no results.
    const Case cases[] = {
        {kLookupReply, "Teardrop"},
        {R"({"status": "ok", "results": [{"score": 0.8, "recordings": [{"title": "First"}]},
                                         {"score": 0.8, "recordings": [{"title": "Second"}]}]})",
         "First"},
        {R"({"status": "ok", "results": [{"recordings": [{"title": "Unscored"}]},
                                         {"score": 0.1, "recordings": [{"title": "Scored"}]}]})",
         "Scored"},
        {R"({"status": "ok", "results": [{"score": 1.0}, {"score": 0.5, "recordings": [{"title": "x"}]}]})", ""},
        {R"({"status": "ok", "results": []})", ""},
        {R"({"status": "ok"})", ""},
        {R"({"status": "error", "error": {"code": 4, "message": "invalid API key"}})", ""},
    };
    for (const Case& c : cases) {
        const auto match = parse_acoustid_reply(QJsonDocument::fromJson(c.reply).object());
        EXPECT_EQ(match.has_value(), !c.title.isEmpty()) << c.reply.toStdString();
        if (match) {
            EXPECT_EQ(match->title, c.title);
        }
    }
}

TEST(AcoustId, AStatusErrorEndsWithoutFollowUpAndAFailedFollowUpKeepsTheMatch)
{
    AcoustidFake fake;
    // An error told inside the JSON body counts as no match and does not throw. The request count
    // of 1 proves that no follow-up was sent.
    fake.set_lookup(FakeResponse::json(R"({"status": "error", "error": {"message": "invalid fingerprint"}})"));
    EXPECT_FALSE(acoustid_lookup(audio_file(), QStringLiteral("k")).has_value());
    EXPECT_EQ(fake.server.request_count(), 1);

    fake.set_lookup(FakeResponse::json(kLookupReply));
    // An empty release list and a 503 have to end alike: the match from the lookup stays, and only
    // album, date and release id are empty.
    for (const FakeResponse& follow_up :
         {FakeResponse::json(R"({"id": "mb-rec", "releases": []})"), FakeResponse::json("{}", 503, "Unavailable")}) {
        fake.set_follow_up(follow_up);
        const auto result = acoustid_lookup(audio_file(), QStringLiteral("k"));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->record.value("title"), QStringLiteral("Teardrop"));
        EXPECT_EQ(result->record.value("album"), QString());
        EXPECT_EQ(result->record.value("date"), QString());
        EXPECT_EQ(result->_release_id, QString());
    }
}

TEST(AcoustId, LookupFailuresAreRaised)
{
    AcoustidFake fake;
    // Unlike a failed follow-up, a failed lookup leaves nothing to return, so it is thrown to the
    // caller.
    fake.set_lookup(FakeResponse::json("{}", 500, "Internal Server Error"));
    try {
        acoustid_lookup(audio_file(), QStringLiteral("k"));
        ADD_FAILURE() << "no failure";
    } catch (const ServiceError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("HTTP-Fehler 500: Internal Server Error"));
    }
    fake.set_lookup(FakeResponse::json("garbage"));
    EXPECT_THROW(acoustid_lookup(audio_file(), QStringLiteral("k")), ServiceError);
}

TEST(AcoustId, FpcalcFailures)
{
    AcoustidFake fake;
    {
        // The mode is set per block, so that it ends before the next case begins.
        ScopedEnv mode("FAKE_FPCALC_MODE", QStringLiteral("fail"));
        try {
            acoustid_lookup(audio_file(), QStringLiteral("k"));
            ADD_FAILURE() << "no failure";
        } catch (const ServiceError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("fpcalc: ERROR: Could not open the input file (Invalid data found)"));
        }
    }
    {
        ScopedEnv mode("FAKE_FPCALC_MODE", QStringLiteral("slow"));
        const double start = test::steady_seconds();
        try {
            // Called directly because the limit is a parameter here: 1000 ms, which the message
            // gives as 1 s.
            run_fpcalc(kStandIns + QStringLiteral("/fpcalc"), audio_file(), 1000);
            ADD_FAILURE() << "no failure";
        } catch (const ServiceError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("fpcalc: Zeitüberschreitung nach 1 s"));
        }
        // Catches a run that reports the time-out but still waits for the slow process to finish.
        EXPECT_LT(test::steady_seconds() - start, 5.0);
    }
    {
        // Overrides the PATH of the fake with an empty directory, so the search for fpcalc finds
        // nothing.
        ScopedEnv path("PATH", test::make_temp_dir(QStringLiteral("empty-path")));
        try {
            acoustid_lookup(audio_file(), QStringLiteral("k"));
            ADD_FAILURE() << "no failure";
        } catch (const ServiceError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("fpcalc nicht gefunden.\nmacOS: brew install chromaprint\n"
                                                  "Windows: fpcalc.exe neben ffmpeg.exe ablegen"));
        }
    }
    // Without a fingerprint there is nothing to look up, so none of the failures above may reach
    // the server.
    EXPECT_EQ(fake.server.request_count(), 0);
    // Only JSON output with both values is accepted: plain KEY=value lines fail, and so does a
    // duration without a fingerprint.
    EXPECT_THROW(parse_fpcalc_output("DURATION=1\nFINGERPRINT=x\n"), ServiceError);
    EXPECT_THROW(parse_fpcalc_output(R"({"duration": 1})"), ServiceError);
}

TEST(AcoustId, FpcalcFailuresSpeakTheInterfaceLanguage)
{
    AcoustidFake fake;
    // Holds for the whole test but affects only the first row, the one row that really starts this
    // fpcalc.
    ScopedEnv mode("FAKE_FPCALC_MODE", QStringLiteral("slow"));
    const QString empty_path = test::make_temp_dir(QStringLiteral("empty-path"));
    // Each row pairs an action with its expected wording, in the order of the languages listed
    // first. The limit of 300 ms appears as 0.3, so fractions of a second must survive the
    // formatting.
    test::expect_worded_failures(
        {QStringLiteral("en"), QStringLiteral("ru")},
        {
            {[] { run_fpcalc(kStandIns + QStringLiteral("/fpcalc"), audio_file(), 300); },
             {QStringLiteral("fpcalc: timed out after 0.3 s"),
              QStringLiteral("fpcalc: время ожидания истекло через 0.3\u00A0с")}},
            {[] { run_fpcalc(test::make_temp_dir(QStringLiteral("no-fpcalc")) + QStringLiteral("/fpcalc"), audio_file()); },
             {QStringLiteral("fpcalc could not be started: "), QStringLiteral("не удалось запустить fpcalc: ")}},
            {[] { parse_fpcalc_output(R"({"duration": 1})"); },
             {QStringLiteral("fpcalc: output without duration or fingerprint"),
              QStringLiteral("fpcalc: вывод без duration или fingerprint")}},
            {[&] {
                 // Set inside the action, so the empty PATH lasts only for this call.
                 ScopedEnv path("PATH", empty_path);
                 acoustid_lookup(audio_file(), QStringLiteral("k"));
             },
             {QStringLiteral("fpcalc not found.\nmacOS: brew install chromaprint\nWindows: put fpcalc.exe next to ffmpeg.exe"),
              QStringLiteral("fpcalc не найден.\nmacOS: brew install chromaprint\n"
                             "Windows: положите fpcalc.exe рядом с ffmpeg.exe")}},
        });
    EXPECT_EQ(fake.server.request_count(), 0);
}
