/*
 * Checks how the Discogs, Spotify and AcoustID credentials are kept: the exact JSON bytes, the
 * file mode, and what remains in memory when a load fails. File and memory are separate states,
 * and each step starts from what the one before left in both, so the steps cannot be reordered
 * freely. The Discogs and Spotify parts finish by saving empty values.
 */
#include "services/credentials.h"
#include "support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

// Mode 0600: no group or other access and no execute bit.
constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;

QFile::Permissions mode_of(const QString& path)
{
    // The user and other bits; Qt's "this user" bits mirror the owner's.
    return QFile::permissions(path) &
           (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup |
            QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

} // namespace

TEST(Credentials, DiscogsTokenFile)
{
    const QString file = _DISCOGS_TOKEN_FILE();
    EXPECT_EQ(file, test::home_dir() + QStringLiteral("/.selvane_discogs_token.json"));

    // An existing file readable by others is replaced by an owner-only one.
    test::write_file(file, "{}");
    QFile::setPermissions(file, kOwnerOnly | QFile::ReadGroup | QFile::ReadOther);
    _discogs_save_token(QStringLiteral("tök\"1"), QStringLiteral("sec"));
    EXPECT_EQ(test::read_file(file), QByteArray("{\"token\": \"tök\\\"1\", \"secret\": \"sec\"}"));
    EXPECT_EQ(mode_of(file), kOwnerOnly);

    // Two empty values mean disconnect: the file goes and the token in memory is cleared.
    _discogs_save_token(QString(), QString());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(_discogs_token(), QString());

    test::write_file(file, R"({"token": "only-token"})");
    // The return value and the state differ here: a token without a secret makes the load return
    // false, yet the token is taken over.
    EXPECT_FALSE(_discogs_load_token());
    EXPECT_EQ(_discogs_token(), QStringLiteral("only-token")) << "connected, with an empty secret";
    EXPECT_EQ(_discogs_token_secret(), QString());

    // Valid JSON that is not an object has to be treated like a syntax error.
    for (const QByteArray& broken : {QByteArray("not json"), QByteArray("[1, 2]")}) {
        test::write_file(file, broken);
        EXPECT_FALSE(_discogs_load_token());
        EXPECT_EQ(_discogs_token(), QStringLiteral("only-token")) << "a failed load leaves the state alone";
    }
    QFile::remove(file);
    EXPECT_FALSE(_discogs_load_token());
    // The file is already gone; this clears "only-token", which is still in memory and would
    // otherwise sign searches in later tests.
    _discogs_save_token(QString(), QString());
}

TEST(Credentials, SpotifyAndAcoustIdFiles)
{
    _spotify_save_creds(QStringLiteral("cid"), QStringLiteral("csec"));
    EXPECT_EQ(test::read_file(_SPOTIFY_CREDS_FILE()), QByteArray(R"({"client_id": "cid", "client_secret": "csec"})"));
    EXPECT_EQ(mode_of(_SPOTIFY_CREDS_FILE()), kOwnerOnly);
    EXPECT_TRUE(_spotify_load_creds());

    // Unlike the Discogs token, empty Spotify values keep the file, and it is the load that
    // reports them as unusable.
    _spotify_save_creds(QString(), QString());
    EXPECT_EQ(test::read_file(_SPOTIFY_CREDS_FILE()), QByteArray(R"({"client_id": "", "client_secret": ""})"));
    EXPECT_FALSE(_spotify_load_creds());

    test::write_file(_SPOTIFY_CREDS_FILE(), R"({"client_id": "x", "client_secret": "y"})");
    EXPECT_TRUE(_spotify_load_creds());
    test::write_file(_SPOTIFY_CREDS_FILE(), "{broken");
    EXPECT_FALSE(_spotify_load_creds());
    EXPECT_EQ(_spotify_client_id(), QStringLiteral("x"));
    _spotify_save_creds(QString(), QString());

    _acoustid_save_key(QStringLiteral("k3y"));
    EXPECT_EQ(test::read_file(_ACOUSTID_KEY_FILE()), QByteArray(R"({"api_key": "k3y"})"));
    EXPECT_EQ(mode_of(_ACOUSTID_KEY_FILE()), kOwnerOnly);
    EXPECT_EQ(_acoustid_load_key(), QStringLiteral("k3y"));
    // A broken key file yields an empty key; the earlier k3y does not survive it, whereas the
    // Discogs and Spotify values do.
    test::write_file(_ACOUSTID_KEY_FILE(), "nonsense");
    EXPECT_EQ(_acoustid_load_key(), QString());
    EXPECT_EQ(_acoustid_api_key(), QString());
}
