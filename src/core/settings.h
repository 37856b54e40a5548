#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>

namespace selvane {

// Settings that the build supplies: service addresses, the maker's addresses,
// the contact address and the Discogs consumer credentials. Each value is
// compiled in and can be overridden at run time by SELVANE_<NAME>.
enum class Setting {
    MusicbrainzUrl,
    CoverartUrl,
    DiscogsApiUrl,
    DiscogsWebUrl,
    DiscogsConsumerKey,
    DiscogsConsumerSecret,
    SpotifyAccountsUrl,
    SpotifyApiUrl,
    SpotifyDashboardUrl,
    AcoustidApiUrl,
    AcoustidLoginUrl,
    WebsiteUrl,
    WebsiteName,
    ContactEmail,
    ManualUrlDe,
    ManualUrlEn,
    UpdateVersionUrl,
    UpdateDownloadMac,
    UpdateDownloadWin,
};

// The upper-case name, e.g. "MUSICBRAINZ_URL"; the override is "SELVANE_" + name.
const char* setting_name(Setting s);

// The environment override when it is set (even to an empty text), else the
// compiled value. Service addresses come without a trailing slash.
QString setting(Setting s);

// The compiled value alone, for showing defaults.
QString built_setting(Setting s);

// Every setting in declaration order.
QList<Setting> all_settings();

// Whether a setting holds a secret that must never be printed or logged.
bool setting_is_secret(Setting s);

namespace detail {
struct BuiltSetting {
    const char* name;
    const char* value;
};
extern const BuiltSetting kBuiltSettings[];
extern const std::size_t kBuiltSettingsCount;
}  // namespace detail

}  // namespace selvane
