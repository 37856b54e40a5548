#include "core/settings.h"

#include <gtest/gtest.h>

using namespace selvane;

namespace {

struct EnvGuard {
    QByteArray name;
    bool had;
    QByteArray old;
    explicit EnvGuard(const char* n) : name(n), had(qEnvironmentVariableIsSet(n)), old(qgetenv(n)) {}
    ~EnvGuard()
    {
        if (had)
            qputenv(name.constData(), old);
        else
            qunsetenv(name.constData());
    }
};

}  // namespace

TEST(Settings, EveryNameHasACompiledValueSlot)
{
    const QList<Setting> all = all_settings();
    ASSERT_EQ(all.size(), 19);
    for (Setting s : all) {
        const QString name = QString::fromLatin1(setting_name(s));
        EXPECT_FALSE(name.isEmpty());
        if (!setting_is_secret(s)) {
            EXPECT_FALSE(built_setting(s).isEmpty()) << name.toStdString();
        }
    }
    EXPECT_EQ(QString::fromLatin1(setting_name(Setting::MusicbrainzUrl)), QStringLiteral("MUSICBRAINZ_URL"));
    EXPECT_EQ(QString::fromLatin1(setting_name(Setting::UpdateDownloadWin)), QStringLiteral("UPDATE_DOWNLOAD_WIN"));
}

TEST(Settings, DefaultsArePublicHttpsAddressesAndNoSecrets)
{
    EXPECT_EQ(built_setting(Setting::MusicbrainzUrl), QStringLiteral("https://musicbrainz.org"));
    EXPECT_EQ(built_setting(Setting::CoverartUrl), QStringLiteral("https://coverartarchive.org"));
    EXPECT_EQ(built_setting(Setting::DiscogsApiUrl), QStringLiteral("https://api.discogs.com"));
    EXPECT_TRUE(built_setting(Setting::ContactEmail).endsWith(QStringLiteral(".example")));
    EXPECT_TRUE(built_setting(Setting::UpdateVersionUrl).startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(setting_is_secret(Setting::DiscogsConsumerKey));
    EXPECT_TRUE(setting_is_secret(Setting::DiscogsConsumerSecret));
    EXPECT_FALSE(setting_is_secret(Setting::SpotifyApiUrl));
}

TEST(Settings, EnvironmentOverridesAndTrailingSlashesAreDropped)
{
    EnvGuard g1("SELVANE_MUSICBRAINZ_URL");
    EnvGuard g2("SELVANE_CONTACT_EMAIL");
    EnvGuard g3("SELVANE_DISCOGS_CONSUMER_KEY");
    qputenv("SELVANE_MUSICBRAINZ_URL", "http://127.0.0.1:8080//");
    qputenv("SELVANE_CONTACT_EMAIL", "dj@club.example/");
    qputenv("SELVANE_DISCOGS_CONSUMER_KEY", "");
    EXPECT_EQ(setting(Setting::MusicbrainzUrl), QStringLiteral("http://127.0.0.1:8080"));
    // Only addresses lose a trailing slash.
    EXPECT_EQ(setting(Setting::ContactEmail), QStringLiteral("dj@club.example/"));
    // Set to empty still overrides.
    EXPECT_EQ(setting(Setting::DiscogsConsumerKey), QString());
    qunsetenv("SELVANE_MUSICBRAINZ_URL");
    EXPECT_EQ(setting(Setting::MusicbrainzUrl), built_setting(Setting::MusicbrainzUrl));
}
