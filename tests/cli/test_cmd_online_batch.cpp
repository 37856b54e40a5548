// selvane-cli tag-all, cover-all and connect: the online batches print what
// the window's log shows for the same files, and credentials typed on
// standard input land in owner-only files without ever being printed.
#include "editor/logic/bulk_online.h"
#include "editor/logic/file_list.h"
#include "i18n/language.h"
#include "services/credentials.h"
#include "support/audio_fixtures.h"
#include "support/bulk_fixtures.h"
#include "support/editor_fixtures.h"
#include "support/services_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <gtest/gtest.h>

namespace selvane {
namespace {

using test::cover_bytes;
using test::run_cli;
using test::run_cli_with_input;

// The window's log of a run of the core over the same files, without the
// countdown and without waiting.
QString core_log(const QStringList& files, bool tag_all)
{
    QString text = tag_all ? tag_all_header(int(files.size())) : cover_all_header(int(files.size()), OnlineSource::MusicBrainz);
    BulkRun r;
    r.step = tag_all ? tag_all_file : cover_all_file;
    if (tag_all)
        r.started = [&](int i, int n, const QString& path) { text += tag_all_counter(i, n, path); };
    r.finished = [&](int, int, const QString&, const BulkStep& step) { text += step.line; };
    r.pause = [](int) {};
    const BulkTally tally = run_bulk(files, OnlineSource::MusicBrainz, r);
    return text + (tag_all ? tag_all_summary(tally) + QLatin1Char('\n') : cover_all_summary(tally));
}

// The same collection in a folder of its own.
QStringList collection(const QString& dir)
{
    const QString flac = dir + QString::fromUtf8("/Ólafur Arnalds - Saman.flac");
    test::write_sound(flac, test::sine(0.2, 0.3), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    return {test::tagged_mp3(dir, QString::fromUtf8("Bonobo – Kerala.mp3"), {{"artist", "Bonobo"}, {"title", "Kerala"}}),
            test::tagged_mp3(dir, QString::fromUtf8("Nils Frahm: \"Says\".mp3"), {{"title", "Says"}}), flac};
}

QFile::Permissions mode_of(const QString& path)
{
    return QFile::permissions(path) & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                       QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                                       QFile::ExeOther);
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

TEST(CmdOnlineBatch, TagAllAndCoverAllPrintTheLinesOfTheWindowsLog)
{
    set_current_lang(QStringLiteral("de"));
    test::FakeMusicServices services;
    services.add_recording(QStringLiteral("Kerala"), QStringLiteral("Bonobo"), QStringLiteral("Migration"),
                           QStringLiteral("2017-01-13"), QStringLiteral("rel-bo"));
    services.add_cover(QStringLiteral("rel-bo"), cover_bytes(QStringLiteral("bo")));
    services.add_recording(QStringLiteral("Saman"), QString::fromUtf8("Ólafur Arnalds"), QStringLiteral("re:member"),
                           QStringLiteral("2018"), QStringLiteral("rel-ol"));
    services.add_cover(QStringLiteral("rel-ol"), cover_bytes(QStringLiteral("ol")));
    const QString core_dir = test::make_temp_dir(QStringLiteral("Kern"));
    const QString cli_dir = test::make_temp_dir(QStringLiteral("Zeile Ä"));
    collection(core_dir);
    const QStringList by_cli = collection(cli_dir);
    // The folder stands for its files in the order the tag editor lists them.
    QStringList by_core;
    for (const QString& path : scan_id3_folder(cli_dir))
        by_core << core_dir + QLatin1Char('/') + QFileInfo(path).fileName();
    ASSERT_EQ(by_core.size(), 3);

    const QString tagged = core_log(by_core, true);
    const test::CliRun tag = run_cli({QStringLiteral("--lang"), QStringLiteral("de"), QStringLiteral("tag-all"),
                                      QStringLiteral("--source"), QStringLiteral("musicbrainz"), cli_dir});
    EXPECT_EQ(tag.out, tagged);
    EXPECT_EQ(tag.exit_code, 1) << "the FLAC cannot be written";
    EXPECT_TRUE(tagged.contains(QString::fromUtf8("] Bonobo – Kerala.mp3  ✓ Bonobo — Kerala  (Migration, 2017) + Cover\n")))
        << tagged.toStdString();
    EXPECT_EQ(read_cover(by_cli[0]), cover_bytes(QStringLiteral("bo")));

    // Bonobo has its cover now, Nils Frahm finds none, the FLAC fails.
    const QString covered = core_log({core_dir + QString::fromUtf8("/Nils Frahm: \"Says\".mp3"),
                                      core_dir + QString::fromUtf8("/Bonobo – Kerala.mp3"),
                                      core_dir + QString::fromUtf8("/Ólafur Arnalds - Saman.flac")},
                                     false);
    const test::CliRun cover = run_cli({QStringLiteral("--lang"), QStringLiteral("de"), QStringLiteral("cover-all"),
                                        by_cli[1], by_cli[0], by_cli[2]});
    EXPECT_EQ(cover.out, covered);
    EXPECT_EQ(cover.exit_code, 1);
    EXPECT_EQ(covered.count(QString::fromUtf8("  ✗ ")), 1) << covered.toStdString();

    const test::CliRun wrong = run_cli({QStringLiteral("tag-all"), QStringLiteral("--source=acoustid"), cli_dir});
    EXPECT_EQ(wrong.exit_code, 2);
    // A PATH that is not there is named and never looked up.
    const test::CliRun gone = run_cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("cover-all"),
                                       cli_dir + QStringLiteral("/gone.mp3")});
    EXPECT_EQ(gone.exit_code, 1);
    EXPECT_TRUE(gone.err.contains(QStringLiteral("gone.mp3: no such file or folder"))) << gone.err.toStdString();
    EXPECT_TRUE(gone.out.startsWith(QStringLiteral("Cover search for 0 file(s)"))) << gone.out.toStdString();
}

TEST(CmdOnlineBatch, TagAllWithADisconnectedSourceProcessesNothing)
{
    _discogs_save_token(QString(), QString());
    const QString dir = test::make_temp_dir(QStringLiteral("Discogs"));
    const QString file = test::tagged_mp3(dir, QStringLiteral("Moderat - A New Error.mp3"), {{"title", "A New Error"}});
    const QByteArray untouched = test::read_file(file);
    const test::CliRun run = run_cli({QStringLiteral("tag-all"), QStringLiteral("--source"), QStringLiteral("discogs"), file});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.contains(QStringLiteral("connect discogs")));
    EXPECT_EQ(test::read_file(file), untouched);
}

TEST(CmdConnect, CredentialsFromStandardInputGoToOwnerOnlyFilesAndAreNeverPrinted)
{
    struct Case {
        const char* service;
        QByteArray input;
        QString (*file)();
        QByteArray stored;
        const char* secret;
    };
    const Case cases[] = {
        {"acoustid", "  aKey-s3cr3t \n", _ACOUSTID_KEY_FILE, R"({"api_key": "aKey-s3cr3t"})", "s3cr3t"},
        {"spotify", "my-client\n  sp-s3cr3t\n", _SPOTIFY_CREDS_FILE,
         R"({"client_id": "my-client", "client_secret": "sp-s3cr3t"})", "s3cr3t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.service);
        QFile::remove(c.file());
        const test::CliRun run = run_cli_with_input({QStringLiteral("connect"), QString::fromLatin1(c.service)}, c.input);
        EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
        EXPECT_EQ(test::read_file(c.file()).trimmed(), c.stored);
        EXPECT_EQ(mode_of(c.file()), kOwnerOnly);
        EXPECT_FALSE(run.out.contains(QLatin1String(c.secret)));
        EXPECT_FALSE(run.err.contains(QLatin1String(c.secret)));
    }

    // One answer short: nothing is saved.
    const QByteArray before = test::read_file(_SPOTIFY_CREDS_FILE());
    const test::CliRun half = run_cli_with_input({QStringLiteral("connect"), QStringLiteral("spotify")}, "only-id\n");
    EXPECT_EQ(half.exit_code, 1);
    EXPECT_EQ(test::read_file(_SPOTIFY_CREDS_FILE()), before);

    const test::CliRun removed = run_cli({QStringLiteral("connect"), QStringLiteral("--remove"), QStringLiteral("spotify")});
    EXPECT_EQ(removed.exit_code, 0);
    EXPECT_EQ(test::read_file(_SPOTIFY_CREDS_FILE()).trimmed(), R"({"client_id": "", "client_secret": ""})");
}

TEST(CmdConnect, DiscogsPinFlowStoresTheTokenAndRemoveDeletesIt)
{
    test::FakeHttpServer server([](const test::FakeRequest& r) {
        if (r.path() == "/oauth/request_token")
            return test::FakeResponse::json("oauth_token=reqtok&oauth_token_secret=reqsec&oauth_callback_confirmed=true");
        if (r.path() == "/oauth/access_token")
            return test::FakeResponse::json("oauth_token=acctok&oauth_token_secret=acc-s3cr3t");
        return test::FakeResponse::json("{}", 404, "Not Found");
    });
    const QStringList env{QStringLiteral("SELVANE_DISCOGS_API_URL=") + server.url(),
                          QStringLiteral("SELVANE_DISCOGS_WEB_URL=https://discogs.test"),
                          QStringLiteral("SELVANE_DISCOGS_CONSUMER_KEY=AbCdEfGhIjKlMnOpQrSt"),
                          QStringLiteral("SELVANE_DISCOGS_CONSUMER_SECRET=AbCdEfGhIjKlMnOpQrStUvWxYzAbCdEf")};

    const test::CliRun run =
        run_cli_with_input({QStringLiteral("connect"), QStringLiteral("discogs")}, " 8472PIN \n", env);
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("https://discogs.test/de/oauth/authorize?oauth_token=reqtok\n")));
    for (const QString& printed : {run.out, run.err})
        for (const char* secret : {"8472PIN", "acc-s3cr3t", "reqsec"})
            EXPECT_FALSE(printed.contains(QLatin1String(secret))) << secret;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[1].header("Authorization").value_or("").contains("oauth_verifier=\"8472PIN\""));
    EXPECT_EQ(test::read_file(_DISCOGS_TOKEN_FILE()).trimmed(), R"({"token": "acctok", "secret": "acc-s3cr3t"})");
    EXPECT_EQ(mode_of(_DISCOGS_TOKEN_FILE()), kOwnerOnly);

    const test::CliRun removed = run_cli({QStringLiteral("connect"), QStringLiteral("--remove"), QStringLiteral("discogs")});
    EXPECT_EQ(removed.exit_code, 0);
    EXPECT_FALSE(QFile::exists(_DISCOGS_TOKEN_FILE()));
}

} // namespace
} // namespace selvane
