#include "gui_support.h"
#include "service_fake.h"

#include "app/app_state.h"
#include "app/output_panel.h"
#include "editor/connect_dialogs.h"
#include "editor/cover_view.h"
#include "editor/id3_page.h"
#include "editor/online_lookup.h"
#include "i18n/catalogue.h"
#include "services/credentials.h"
#include "services/spotify.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <mutex>

namespace selvane {
namespace {

using test::ServiceReply;
using test::ServiceRequest;

QString text_of(const char* key, NamedValues values = {})
{
    return _(QString::fromLatin1(key), values);
}

QByteArray picture(Qt::GlobalColor colour, const char* format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, format);
    return bytes;
}

QByteArray mb_recording(const char* id, const char* title, const char* artist, const char* release,
                        const char* album)
{
    QByteArray r = QByteArray("{\"id\": \"") + id + "\", \"title\": \"" + title +
                   "\", \"artist-credit\": [{\"name\": \"" + artist + "\", \"artist\": {\"name\": \"" + artist +
                   "\"}}]";
    if (*release)
        r += QByteArray(", \"releases\": [{\"id\": \"") + release + "\", \"title\": \"" + album +
             "\", \"date\": \"2001-03-12\"}]";
    return r + "}";
}

QByteArray mb_reply(const QList<QByteArray>& recordings)
{
    return "{\"recordings\": [" + recordings.join(", ") + "]}";
}

// A window whose tag form works on files of a temporary folder, the web
// services on one fake whose answers the test sets per path.
struct LookupFixture {
    LookupFixture()
    {
        for (const char* variable : {"SELVANE_MUSICBRAINZ_URL", "SELVANE_COVERART_URL", "SELVANE_SPOTIFY_ACCOUNTS_URL",
                                     "SELVANE_SPOTIFY_API_URL", "SELVANE_DISCOGS_API_URL", "SELVANE_ACOUSTID_API_URL"})
            fake.point(variable);
        fake.point("SELVANE_CONTACT_EMAIL", QStringLiteral("dj@example.org"));
        fake.point("SELVANE_DISCOGS_CONSUMER_KEY", QStringLiteral("consumer-key"));
        fake.point("SELVANE_DISCOGS_CONSUMER_SECRET", QStringLiteral("consumer-secret"));
        // The form's first queued steps run before any file is chosen.
        QCoreApplication::processEvents();
        w.dialogs->on_modal = [this](QDialog& d) {
            ++modal_runs;
            if (on_results)
                on_results(dynamic_cast<app::ResultsDialog&>(d));
        };
    }
    ~LookupFixture()
    {
        fake.release();
        test::wait_until([] { return app::OnlineLookup::live_workers() == 0; });
        _discogs_save_token(QString(), QString());
        _spotify_save_creds(QString(), QString());
        _spotify_forget_token();
        QFile::remove(_ACOUSTID_KEY_FILE());
        _acoustid_load_key();
    }

    void answer(const QByteArray& path_prefix, const ServiceReply& reply)
    {
        std::lock_guard lock(mutex);
        replies.insert(path_prefix, reply);
    }
    ServiceReply reply_for(const ServiceRequest& r)
    {
        std::lock_guard lock(mutex);
        for (auto it = replies.cbegin(); it != replies.cend(); ++it)
            if (r.path.startsWith(it.key()))
                return it.value();
        return {404, "{}"};
    }
    QList<QByteArray> paths() const
    {
        QList<QByteArray> out;
        for (const ServiceRequest& r : fake.requests())
            out << r.path;
        return out;
    }

    QString file(const QString& name, const TagRecord& record, const Cover& cover = {})
    {
        return test::tagged_mp3(dir.path(), name, record, cover);
    }
    void load(const QStringList& files) { test::show_files(state, files); }
    void choose(int row)
    {
        ASSERT_TRUE(state._id3_list.choose_row(row)) << row;
        page._id3_on_select();
    }
    QString field(const char* key) const { return page._id3_vars.value(QString::fromLatin1(key))->text(); }
    QString lookup_status() const { return page.lookup_status_lbl->text(); }
    bool wait_for_status(const QString& text)
    {
        return test::wait_until([&] { return lookup_status() == text; }, 30000);
    }
    void settle()
    {
        test::wait_until([] { return app::OnlineLookup::live_workers() == 0; });
        QCoreApplication::processEvents();
    }

    std::mutex mutex;
    QMap<QByteArray, ServiceReply> replies;
    test::ServiceFake fake{[this](const ServiceRequest& r) { return reply_for(r); }};
    test::GuiWindow w = test::make_window();
    QTemporaryDir dir;
    app::Id3Page& page = *w.app->id3_page();
    app::AppState& state = w.app->state();
    app::OnlineLookup& lookup = *page.findChild<app::OnlineLookup*>();
    int modal_runs = 0;
    std::function<void(app::ResultsDialog&)> on_results;
};

TEST(OnlineLookup, MusicBrainzHitsOfferedByFileNameCancelAndApply)
{
    LookupFixture f;
    const QByteArray cover = picture(Qt::darkRed, "PNG");
    f.answer("/ws/2/recording", {200, mb_reply({mb_recording("r1", "One More Time", "Daft Punk", "rel-1", "Discovery"),
                                                 mb_recording("r2", "One More Time (Radio Edit)", "Daft Punk", "rel-2",
                                                              "Ça ira – Édition"),
                                                 mb_recording("r3", "One More Time", "Daft Punk", "", "")})});
    f.answer("/release/rel-2/front", {200, cover, "image/png"});
    // No artist or title in the tag: the file name is searched.
    f.load({f.file(QStringLiteral("Daft Punk - One More Time.mp3"), {{QStringLiteral("genre"), QStringLiteral("French House")}})});
    f.choose(0);
    const FormState before = f.page.form_state();

    QStringList rows;
    int selected = -1;
    QString status_in_dialog;
    f.on_results = [&](app::ResultsDialog& d) {
        rows.clear();
        for (int i = 0; i < d.list()->count(); ++i)
            rows << d.list()->item(i)->text();
        selected = d.list()->currentRow();
        status_in_dialog = f.lookup_status();
        d.cancel_button()->click();
    };
    f.page.lookup_btn->click();
    EXPECT_EQ(f.lookup_status(), text_of("lookup_searching", {{"source", "MusicBrainz"}, {"n", 30}}));
    EXPECT_FALSE(f.page.lookup_btn->isEnabled());
    EXPECT_FALSE(f.page.fingerprint_btn->isEnabled());
    ASSERT_TRUE(test::wait_until([&] { return f.modal_runs == 1; }));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].left(2), QStringLiteral("  "));
    EXPECT_TRUE(rows[1].contains(QStringLiteral("Radio Edit"))) << rows[1].toStdString();
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(status_in_dialog, text_of("lookup_multiple", {{"n", 3}}));
    const QString query = QUrl::fromPercentEncoding(f.fake.requests().first().query.replace('+', ' '));
    EXPECT_TRUE(query.contains(QStringLiteral("recording:\"One More Time\""))) << query.toStdString();
    EXPECT_TRUE(query.contains(QStringLiteral("artist:\"Daft Punk\""))) << query.toStdString();

    // Cancel: the form as it was, the status kept, the buttons back.
    EXPECT_EQ(f.page.form_state(), before);
    EXPECT_EQ(f.lookup_status(), text_of("lookup_multiple", {{"n", 3}}));
    EXPECT_TRUE(f.page.lookup_btn->isEnabled());
    EXPECT_TRUE(f.page.fingerprint_btn->isEnabled());
    EXPECT_FALSE(f.page.undo_btn->isEnabled());

    // A double click on the second row applies it and fetches its cover.
    f.on_results = [](app::ResultsDialog& d) { Q_EMIT d.list()->itemDoubleClicked(d.list()->item(1)); };
    f.page.lookup_btn->click();
    ASSERT_TRUE(f.wait_for_status(text_of("cover_fetched_ok")));
    EXPECT_EQ(f.field("title"), QStringLiteral("One More Time (Radio Edit)"));
    EXPECT_EQ(f.field("album"), QString::fromUtf8("Ça ira – Édition"));
    EXPECT_EQ(f.field("genre"), QStringLiteral("French House")) << "an empty value leaves the field";
    EXPECT_EQ(f.page.cover->pending(), Cover(cover));
    EXPECT_TRUE(f.paths().contains("/release/rel-2/front"));

    // One undo step: the form before the result, cover included.
    f.page.undo_btn->click();
    EXPECT_EQ(f.page.form_state(), before);
    EXPECT_FALSE(f.page.undo_btn->isEnabled());

    // Apply takes the row selected from the start: the first.
    f.on_results = [](app::ResultsDialog& d) { d.apply_button()->click(); };
    f.page.lookup_btn->click();
    ASSERT_TRUE(f.wait_for_status(text_of("cover_fetched_none")));
    EXPECT_EQ(f.modal_runs, 3);
    EXPECT_EQ(f.field("album"), QStringLiteral("Discovery"));
}

// A key press as the focused widget of the dialog receives it.
void press(QWidget* dialog, int key)
{
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &up);
}

TEST(OnlineLookup, ResultsChosenByKeyboardAndEveryRowAboveTheScrollBar)
{
    test::GuiWindow w = test::make_window();
    QList<LookupResult> results;
    for (const char* display : {"Daft Punk — One More Time (2001)", "Daft Punk — One More Time (Radio Edit) (2000)",
                                "Ласковый май — Белые розы (1988)"})
        results.append({{}, QString::fromUtf8(display), {}, {}});
    // One row far wider than the list: the horizontal scroll bar shows.
    results[1]._display += QString(200, QLatin1Char('x'));

    app::ResultsDialog d(results, w.app.get());
    d.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(d.focusWidget(), d.list());
    // Every row lies above the scroll bar, the last one included.
    ASSERT_TRUE(d.list()->horizontalScrollBar()->isVisible());
    const QRect last = d.list()->visualRect(d.list()->model()->index(2, 0));
    EXPECT_GT(last.height(), 0);
    EXPECT_LE(last.bottom(), d.list()->viewport()->height() - 1);
    EXPECT_LE(d.list()->viewport()->mapTo(&d, QPoint(0, last.bottom())).y(),
              d.list()->horizontalScrollBar()->mapTo(&d, QPoint(0, 0)).y());

    // Down moves the selection, Up back, Return applies the selected row.
    EXPECT_EQ(d.list()->currentRow(), 0);
    press(&d, Qt::Key_Down);
    press(&d, Qt::Key_Down);
    EXPECT_EQ(d.list()->currentRow(), 2);
    press(&d, Qt::Key_Up);
    EXPECT_EQ(d.list()->currentRow(), 1);
    press(&d, Qt::Key_Return);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.isVisible());
    ASSERT_TRUE(d.chosen().has_value());
    EXPECT_EQ(*d.chosen(), 1);
}

TEST(OnlineLookup, SpotifyHitAppliedAtOnceAndFailureShown)
{
    LookupFixture f;
    _spotify_forget_token();
    _spotify_save_creds(QStringLiteral("client-1"), QStringLiteral("secret-1"));
    const QByteArray jpeg = picture(Qt::darkCyan, "JPEG");
    f.answer("/api/token", {200, R"({"access_token": "tok", "token_type": "Bearer", "expires_in": 3600})"});
    f.answer("/v1/search", {200, R"({"tracks": {"items": [{"id": "trk1", "name": "Around the World", "track_number": 7,
        "artists": [{"name": "Daft Punk"}], "album": {"name": "Homework", "release_date": "1997-01-20",
        "images": [{"url": ")" + f.fake.url().toUtf8() + R"(/img/homework.jpg"}]}}]}})"});
    f.answer("/v1/audio-features/", {200, R"({"tempo": 121.3, "key": 9, "mode": 0})"});
    f.answer("/img/homework.jpg", {200, jpeg, "image/jpeg"});
    f.load({f.file(QString::fromUtf8("Daft Punk — Around the World (Ü: 1997).mp3"),
                   {{QStringLiteral("artist"), QStringLiteral("Daft Punk")},
                    {QStringLiteral("title"), QStringLiteral("Around the World")},
                    {QStringLiteral("genre"), QStringLiteral("French House")}})});
    f.choose(0);
    f.page.source_radios[2]->click();
    ASSERT_EQ(f.state._id3_source_var, QStringLiteral("Spotify"));

    f.page.lookup_btn->click();
    EXPECT_EQ(f.lookup_status(), text_of("lookup_searching", {{"source", "Spotify"}, {"n", 30}}));
    ASSERT_TRUE(f.wait_for_status(text_of("cover_fetched_ok")));
    EXPECT_EQ(f.modal_runs, 0);
    EXPECT_EQ(f.field("album"), QStringLiteral("Homework"));
    EXPECT_EQ(f.field("tracknumber"), QStringLiteral("7"));
    EXPECT_EQ(f.field("bpm"), QStringLiteral("121"));
    EXPECT_EQ(f.field("genre"), QStringLiteral("French House"));
    EXPECT_EQ(f.page.cover->pending(), Cover(jpeg));

    // The search fails: the message after "✗ ", both buttons usable again.
    f.answer("/v1/search", {502, "{}"});
    f.page.lookup_btn->click();
    ASSERT_TRUE(test::wait_until([&] { return f.page.lookup_btn->isEnabled(); }));
    EXPECT_TRUE(f.lookup_status().startsWith(QStringLiteral("✗ "))) << f.lookup_status().toStdString();
    EXPECT_TRUE(f.lookup_status().contains(QStringLiteral("502"))) << f.lookup_status().toStdString();
    EXPECT_TRUE(f.page.fingerprint_btn->isEnabled());
    EXPECT_FALSE(f.w.app->output().log_text().contains(QStringLiteral("secret-1")));
}

TEST(OnlineLookup, DiscogsSearchesOnlyOnceConnected)
{
    LookupFixture f;
    _discogs_save_token(QString(), QString());
    f.answer("/database/search", {200, R"({"results": [{"title": "Bonobo - Migration", "year": "2017",
        "style": ["Downtempo"], "label": ["Ninja Tune"], "cover_image": ")" + f.fake.url().toUtf8() + R"(/img/m.jpg"}]})"});
    f.load({f.file(QStringLiteral("a.mp3"), {{QStringLiteral("title"), QStringLiteral("Kerala")},
                                             {QStringLiteral("artist"), QStringLiteral("Bonobo")}})});
    f.choose(0);
    f.page.source_radios[1]->click();

    // Not connected: the connect flow starts instead of a search.
    f.page.lookup_btn->click();
    EXPECT_EQ(f.page._discogs_connect_btn->text(), text_of("discogs_connecting"));
    ASSERT_TRUE(test::wait_until([&] { return !f.w.dialogs->shown.isEmpty(); }));
    EXPECT_EQ(f.paths(), QList<QByteArray>{"/oauth/request_token"}) << "no search";
    EXPECT_TRUE(f.lookup_status().isEmpty());
    EXPECT_TRUE(f.page.lookup_btn->isEnabled());

    // Connected, the next press searches; its cover address answers 404.
    _discogs_save_token(QStringLiteral("acc-tok"), QStringLiteral("acc-sec"));
    f.page.lookup_btn->click();
    EXPECT_EQ(f.lookup_status(), text_of("lookup_searching", {{"source", "Discogs"}, {"n", 30}}));
    ASSERT_TRUE(f.wait_for_status(text_of("cover_fetched_none")));
    EXPECT_EQ(f.field("album"), QStringLiteral("Migration"));
    EXPECT_EQ(f.field("genre"), QStringLiteral("Downtempo"));
    EXPECT_EQ(f.paths().count("/database/search"), 1);
}

// One MusicBrainz hit: the tags at once, then the cover as the archive answers.
TEST(OnlineLookup, CoverOutcomesAfterASingleHit)
{
    LookupFixture f;
    const QByteArray old_cover = picture(Qt::yellow, "JPEG");
    const QByteArray new_cover = picture(Qt::blue, "PNG");
    f.load({f.file(QString::fromUtf8("Bonobo - Kerala \"Live\".mp3"),
                   {{QStringLiteral("artist"), QStringLiteral("Bonobo")}, {QStringLiteral("title"), QStringLiteral("Kerala")}},
                   old_cover)});
    const struct Case {
        const char* name;
        const char* release;
        ServiceReply cover;
        const char* status;
        bool replaced;
    } cases[] = {
        {"bytes", "rel-a", {200, new_cover, "image/png"}, "cover_fetched_ok", true},
        {"archive without a cover", "rel-b", {404, "{}"}, "cover_fetched_none", false},
        {"nothing to fetch", "", {}, "cover_fetched_none", false},
        // The archive's limit is 8 s: the reply comes later.
        {"time-out", "rel-c", {200, new_cover, "image/png", 9000}, "cover_fetched_timeout", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.choose(0);
        f.answer("/ws/2/recording", {200, mb_reply({mb_recording("r1", "Kerala", "Bonobo", c.release, "Migration")})});
        f.answer("/release/", c.cover);
        f.page.lookup_btn->click();
        if (c.cover.delay_ms > 0) {
            ASSERT_TRUE(f.wait_for_status(text_of("cover_loading")));
        }
        ASSERT_TRUE(f.wait_for_status(text_of(c.status))) << f.lookup_status().toStdString();
        EXPECT_EQ(f.field("album"), QString::fromLatin1(*c.release ? "Migration" : ""));
        EXPECT_EQ(f.page.cover->pending(), Cover(c.replaced ? new_cover : old_cover));
        EXPECT_EQ(f.modal_runs, 0);
    }
}

TEST(OnlineLookup, FingerprintMatchNoMatchAndError)
{
    LookupFixture f;
    // fpcalc stands in as a script on the search path.
    const QString bin = test::make_temp_dir(QStringLiteral("fpcalc"));
    const QString fpcalc = QDir(bin).filePath(QStringLiteral("fpcalc"));
    test::write_file(fpcalc, "#!/bin/sh\nprintf '{\"duration\": 187.93, \"fingerprint\": \"AQADtE+mSk/x=\"}\\n'\n");
    QFile::setPermissions(fpcalc, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    f.fake.point("PATH", bin);
    _acoustid_save_key(QStringLiteral("k3y-of-the-app"));
    f.answer("/ws/2/recording/", {200, R"({"id": "mb-rec", "title": "Teardrop",
        "releases": [{"id": "rel-m", "title": "Mezzanine", "date": "1998-04-20"}]})"});
    f.load({f.file(QString::fromUtf8("Massive Attack – Teardrop 💧.mp3"), {{QStringLiteral("comment"), QStringLiteral("vinyl rip")}})});

    const QByteArray match = R"({"status": "ok", "results": [{"id": "r", "score": 0.97, "recordings":
        [{"id": "mb-rec", "title": "Teardrop", "artists": [{"name": "Massive Attack"}]}]}]})";
    const struct Case {
        const char* name;
        ServiceReply lookup;
        QString status;
    } cases[] = {
        {"match", {200, match}, text_of("cover_fetched_none")},
        {"no match", {200, R"({"status": "ok", "results": []})"}, text_of("acoustid_no_match")},
        {"error", {500, "{}"}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.choose(0);
        const FormState before = f.page.form_state();
        f.answer("/v2/lookup", c.lookup);
        f.page.fingerprint_btn->click();
        EXPECT_EQ(f.lookup_status(), text_of("acoustid_searching", {{"n", 30}}));
        EXPECT_FALSE(f.page.lookup_btn->isEnabled());
        ASSERT_TRUE(test::wait_until([&] { return f.page.fingerprint_btn->isEnabled(); }));
        f.settle();
        if (c.status.isEmpty())
            EXPECT_TRUE(f.lookup_status().startsWith(text_of("acoustid_error", {{"msg", ""}}))) << f.lookup_status().toStdString();
        else
            EXPECT_EQ(f.lookup_status(), c.status);
        EXPECT_TRUE(f.page.lookup_btn->isEnabled());
        // The snapshot at the start makes the lookup undoable whatever it found.
        EXPECT_TRUE(f.page.undo_btn->isEnabled());
        if (c.status == text_of("cover_fetched_none")) {
            EXPECT_EQ(f.field("title"), QStringLiteral("Teardrop"));
            EXPECT_EQ(f.field("album"), QStringLiteral("Mezzanine"));
            EXPECT_EQ(f.field("comment"), QStringLiteral("vinyl rip"));
            f.page.undo_btn->click();
            EXPECT_EQ(f.page.form_state(), before);
        } else {
            EXPECT_EQ(f.page.form_state(), before);
        }
    }
    EXPECT_FALSE(f.w.app->output().log_text().contains(QStringLiteral("k3y-of-the-app")));
    EXPECT_FALSE(f.lookup_status().contains(QStringLiteral("k3y-of-the-app")));
}

// A hand-back that arrives after another file was chosen changes nothing.
TEST(OnlineLookup, LateResultsAreDroppedForAnotherFile)
{
    const struct Case {
        const char* name;
        QByteArray held; // the path whose answer waits
    } cases[] = {{"search", "/ws/2/recording"}, {"cover", "/release/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LookupFixture f;
        const QByteArray first_cover = picture(Qt::green, "PNG");
        const QByteArray second_cover = picture(Qt::magenta, "JPEG");
        f.answer("/ws/2/recording", {200, mb_reply({mb_recording("r1", "Noche", "Ángel", "rel-1", "Sol")})});
        f.answer("/release/", {200, picture(Qt::black, "PNG"), "image/png"});
        f.load({f.file(QString::fromUtf8("Ángel – Noche.mp3"), {{QStringLiteral("title"), QStringLiteral("Noche")}}, first_cover),
                f.file(QString::fromUtf8("Борис - Утро.mp3"), {{QStringLiteral("title"), QString::fromUtf8("Утро")}}, second_cover)});
        f.choose(0);
        f.fake.hold(c.held);
        f.page.lookup_btn->click();
        if (c.held == "/release/") {
            ASSERT_TRUE(f.wait_for_status(text_of("cover_loading")));
        }
        f.choose(1);
        const FormState second = f.page.form_state();
        f.fake.release();
        f.settle();
        EXPECT_EQ(f.page.form_state(), second);
        EXPECT_EQ(f.field("title"), QString::fromUtf8("Утро"));
        EXPECT_TRUE(f.lookup_status().isEmpty()) << f.lookup_status().toStdString();
        EXPECT_TRUE(f.page.lookup_btn->isEnabled());
        EXPECT_FALSE(f.page.undo_btn->isEnabled());
    }
}

} // namespace
} // namespace selvane
