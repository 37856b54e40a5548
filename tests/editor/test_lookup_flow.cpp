// The online lookup's logic: search terms, a result over the form, the
// countdown and the dialog texts that name the services' pages.

#include "editor/logic/lookup_flow.h"
#include "i18n/catalogue.h"
#include "services/service_error.h"
#include "support/editor_fixtures.h"
#include "support/services_fixtures.h"
#include "support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace selvane;

TEST(LookupFlow, SearchTermsFromTheTagElseFromTheFileName)
{
    const QString dir = test::make_temp_dir(QStringLiteral("terms"));
    const struct {
        const char* name;
        TagRecord tags;
        QString artist;
        QString title;
    } cases[] = {
        {"Daft Punk - One More Time.mp3",
         {{"artist", QStringLiteral("  Bonobo ")}, {"title", QStringLiteral("Kerala\t")}},
         QStringLiteral("Bonobo"),
         QStringLiteral("Kerala")},
        // One of the two is enough to keep the file name out of it.
        {"Niño - Sol.mp3", {{"title", QString::fromUtf8("Ночь")}}, QString(), QString::fromUtf8("Ночь")},
        {"Ángel – «Noche» 🌙: Edit.mp3", {{"artist", QStringLiteral("   ")}, {"genre", QStringLiteral("House")}},
         QString::fromUtf8("Ángel"), QString::fromUtf8("«Noche» 🌙: Edit")},
    };
    for (const auto& c : cases) {
        const QString path = test::tagged_mp3(dir, QString::fromUtf8(c.name), c.tags);
        const SearchTerms terms = lookup_terms(path);
        EXPECT_EQ(terms.artist, c.artist) << c.name;
        EXPECT_EQ(terms.title, c.title) << c.name;
    }
}

TEST(LookupFlow, ResultFillsOnlyItsNonEmptyFormFields)
{
    FormState form;
    for (const QString& key : ID3_FIELDS())
        form.fields.insert(key, QStringLiteral("old ") + key);
    form.cover = QByteArray("cover bytes");
    LookupResult r;
    r.record = {{"title", QString::fromUtf8("Утро")}, {"genre", QString()}, {"bpm", QStringLiteral("124")},
                {"rg_gain", QStringLiteral("-7.00 dB")}, {"_display", QStringLiteral("display")}};
    r._release_id = QStringLiteral("rel-1");

    const FormState out = apply_result(form, r);
    EXPECT_EQ(out.cover, form.cover);
    EXPECT_EQ(out.fields.keys(), form.fields.keys()) << "nothing beyond the fourteen fields";
    for (const QString& key : ID3_FIELDS()) {
        const QString expected = key == QLatin1String("title") ? QString::fromUtf8("Утро")
                                 : key == QLatin1String("bpm") ? QStringLiteral("124")
                                                               : QStringLiteral("old ") + key;
        EXPECT_EQ(out.fields.value(key), expected) << key.toStdString();
    }
}

TEST(LookupFlow, CountdownShowsThirtyDownToZeroThenStops)
{
    Countdown c;
    c.start();
    QList<int> shown{c.seconds()};
    while (c.tick())
        shown << c.seconds();
    ASSERT_EQ(shown.size(), 31);
    EXPECT_EQ(shown.first(), 30);
    EXPECT_EQ(shown.last(), 0);
    EXPECT_TRUE(c.finished());
    EXPECT_FALSE(c.tick());
    EXPECT_EQ(c.seconds(), 0);
}

TEST(LookupFlow, FailureMessagesAndCoverStatus)
{
    EXPECT_EQ(failure_message(HttpTimeout(QStringLiteral("Zeitüberschreitung nach 8 s"))),
              QStringLiteral("Zeitüberschreitung nach 8 s"));
    EXPECT_EQ(failure_message(std::runtime_error("kaputt")), QStringLiteral("kaputt"));
    EXPECT_EQ(cover_status(FetchedCover::Bytes), _(QStringLiteral("cover_fetched_ok")));
    EXPECT_EQ(cover_status(FetchedCover::TimedOut), _(QStringLiteral("cover_fetched_timeout")));
    EXPECT_EQ(cover_status(FetchedCover::None), _(QStringLiteral("cover_fetched_none")));
    LookupResult r;
    EXPECT_FALSE(has_cover_source(r));
    EXPECT_EQ(fetch_result_cover(r).outcome, FetchedCover::None) << "nothing is asked for";
}

TEST(LookupFlow, DialogTextsNameTheSuppliedPages)
{
    {
        // The compiled-in pages: the catalogue's texts as they stand.
        test::ScopedEnv dash("SELVANE_SPOTIFY_DASHBOARD_URL", QStringLiteral("https://developer.spotify.com/dashboard"));
        test::ScopedEnv login("SELVANE_ACOUSTID_LOGIN_URL", QStringLiteral("https://acoustid.org/login"));
        EXPECT_EQ(spotify_instructions_text(), _(QStringLiteral("spotify_instructions")));
        EXPECT_EQ(acoustid_instructions_text(), _(QStringLiteral("acoustid_instructions")));
        EXPECT_EQ(acoustid_open_site_text(), _(QStringLiteral("acoustid_open_site")));
    }
    test::ScopedEnv dash("SELVANE_SPOTIFY_DASHBOARD_URL", QStringLiteral("https://dev.spotify.test/apps"));
    test::ScopedEnv login("SELVANE_ACOUSTID_LOGIN_URL", QStringLiteral("http://id.mirror.test/login"));
    EXPECT_TRUE(spotify_instructions_text().contains(QStringLiteral(": dev.spotify.test/apps\n")));
    EXPECT_TRUE(spotify_instructions_text().contains(QStringLiteral("http://127.0.0.1:8888/callback")));
    EXPECT_TRUE(acoustid_instructions_text().contains(QStringLiteral("id.mirror.test/login → ")));
    EXPECT_TRUE(acoustid_open_site_text().contains(QStringLiteral("id.mirror.test")));
    EXPECT_FALSE(acoustid_open_site_text().contains(QStringLiteral("acoustid.org")));
}
