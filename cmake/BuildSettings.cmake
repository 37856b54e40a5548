# Settings that the build supplies. Each is a cache variable compiled into the
# core; at run time the environment variable SELVANE_<NAME> overrides it, which
# is how tests point the clients at local servers and users at a mirror.
# Secrets have no default here: supply them with -D at configure time.

set(SELVANE_MUSICBRAINZ_URL "https://musicbrainz.org" CACHE STRING "MusicBrainz service address")
set(SELVANE_COVERART_URL "https://coverartarchive.org" CACHE STRING "Cover Art Archive address")
set(SELVANE_DISCOGS_API_URL "https://api.discogs.com" CACHE STRING "Discogs API address")
set(SELVANE_DISCOGS_WEB_URL "https://www.discogs.com" CACHE STRING "Discogs website address")
set(SELVANE_DISCOGS_CONSUMER_KEY "" CACHE STRING "Discogs OAuth consumer key (no default)")
set(SELVANE_DISCOGS_CONSUMER_SECRET "" CACHE STRING "Discogs OAuth consumer secret (no default)")
set(SELVANE_SPOTIFY_ACCOUNTS_URL "https://accounts.spotify.com" CACHE STRING "Spotify accounts address")
set(SELVANE_SPOTIFY_API_URL "https://api.spotify.com" CACHE STRING "Spotify Web API address")
set(SELVANE_SPOTIFY_DASHBOARD_URL "https://developer.spotify.com/dashboard" CACHE STRING "Spotify developer dashboard")
set(SELVANE_ACOUSTID_API_URL "https://api.acoustid.org" CACHE STRING "AcoustID API address")
set(SELVANE_ACOUSTID_LOGIN_URL "https://acoustid.org/login" CACHE STRING "AcoustID login page")
set(SELVANE_WEBSITE_URL "https://www.vantorel.example" CACHE STRING "Maker's website")
set(SELVANE_WEBSITE_NAME "www.vantorel.example" CACHE STRING "Maker's website as shown")
set(SELVANE_CONTACT_EMAIL "support@vantorel.example" CACHE STRING "Contact address")
set(SELVANE_MANUAL_URL_DE "https://www.vantorel.example/selvane/Selvane_Handbuch_DE.pdf" CACHE STRING "German manual")
set(SELVANE_MANUAL_URL_EN "https://www.vantorel.example/selvane/Selvane_Manual_EN.pdf" CACHE STRING "English manual")
set(SELVANE_UPDATE_VERSION_URL "https://www.vantorel.example/selvane/version.json" CACHE STRING "Update manifest")
set(SELVANE_UPDATE_DOWNLOAD_MAC "https://www.vantorel.example/selvane/download/mac" CACHE STRING "macOS download")
set(SELVANE_UPDATE_DOWNLOAD_WIN "https://www.vantorel.example/selvane/download/windows" CACHE STRING "Windows download")
mark_as_advanced(SELVANE_DISCOGS_CONSUMER_KEY SELVANE_DISCOGS_CONSUMER_SECRET)
