#include "core/settings.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstring>

namespace selvane {

namespace {

constexpr const char* kNames[] = {
    "MUSICBRAINZ_URL",      "COVERART_URL",       "DISCOGS_API_URL",      "DISCOGS_WEB_URL",
    "DISCOGS_CONSUMER_KEY", "DISCOGS_CONSUMER_SECRET", "SPOTIFY_ACCOUNTS_URL", "SPOTIFY_API_URL",
    "SPOTIFY_DASHBOARD_URL", "ACOUSTID_API_URL",  "ACOUSTID_LOGIN_URL",   "WEBSITE_URL",
    "WEBSITE_NAME",         "CONTACT_EMAIL",      "MANUAL_URL_DE",        "MANUAL_URL_EN",
    "UPDATE_VERSION_URL",   "UPDATE_DOWNLOAD_MAC", "UPDATE_DOWNLOAD_WIN",
};

bool is_address(Setting s)
{
    const QByteArray name(setting_name(s));
    return name.endsWith("_URL");
}

QString normalise(Setting s, QString value)
{
    // Clients append paths such as "/ws/2/recording"; a trailing slash in a
    // configured base would double it.
    if (is_address(s)) {
        while (value.endsWith(QLatin1Char('/')))
            value.chop(1);
    }
    return value;
}

}  // namespace

const char* setting_name(Setting s)
{
    return kNames[static_cast<int>(s)];
}

QString built_setting(Setting s)
{
    const char* name = setting_name(s);
    for (std::size_t i = 0; i < detail::kBuiltSettingsCount; ++i) {
        if (std::strcmp(detail::kBuiltSettings[i].name, name) == 0)
            return normalise(s, QString::fromUtf8(detail::kBuiltSettings[i].value));
    }
    return {};
}

QString setting(Setting s)
{
    const QByteArray var = QByteArray("SELVANE_") + setting_name(s);
    if (qEnvironmentVariableIsSet(var.constData()))
        return normalise(s, qEnvironmentVariable(var.constData()));
    return built_setting(s);
}

QList<Setting> all_settings()
{
    QList<Setting> out;
    for (int i = 0; i <= static_cast<int>(Setting::UpdateDownloadWin); ++i)
        out.append(static_cast<Setting>(i));
    return out;
}

bool setting_is_secret(Setting s)
{
    return s == Setting::DiscogsConsumerKey || s == Setting::DiscogsConsumerSecret;
}

}  // namespace selvane
