/*
 * Keeps the service credentials in one locked, process-wide state and mirrors them in JSON files.
 * Discogs and Spotify each have two values and share the pair functions, steered by a PairSlot;
 * the single AcoustID key has its own load and save. Getters read only the memory, so a load or
 * save has to come first for them to return anything but empty text. Saving changes the memory
 * before the file.
 */
#include "services/credentials.h"

#include "core/atomic_file.h"
#include "services/encoding.h"
#include "services/service_error.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <mutex>

namespace selvane {

namespace {

// One mutex guards the five strings; they are reached through state() with it held.
struct Credentials {
    std::mutex m;
    QString discogs_token;
    QString discogs_token_secret;
    QString spotify_client_id;
    QString spotify_client_secret;
    QString acoustid_api_key;
};

Credentials& state()
{
    // Built on first use, which C++ makes thread-safe for a local static.
    static Credentials c;
    return c;
}

// Returns a copy made under the lock, so the caller's text does not change when another thread
// saves.
QString read(QString Credentials::*member)
{
    Credentials& c = state();
    std::lock_guard lock(c.m);
    return c.*member;
}

QString home_file(const char* name)
{
    return QDir::home().filePath(QString::fromLatin1(name));
}

} // namespace

QString _DISCOGS_TOKEN_FILE()
{
    return home_file(".selvane_discogs_token.json");
}

QString _SPOTIFY_CREDS_FILE()
{
    return home_file(".selvane_spotify.json");
}

QString _ACOUSTID_KEY_FILE()
{
    return home_file(".selvane_acoustid.json");
}

std::optional<QJsonObject> read_credential_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    // Malformed JSON gives a null document, so this one test covers both broken text and a
    // top-level array.
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

void write_credential_file(const QString& path, const QList<QPair<QString, QString>>& members)
{
    QString error;
    if (!write_file_atomically(path, json_object_text(members), &error, FileAccess::OwnerOnly))
        throw ServiceError(error);
}

namespace {

// A pair of credentials that live together in one file.
struct PairSlot {
    // A function and not a stored path, so the home folder is looked up at each use and not while
    // the program's constants are set up.
    QString (*file)();
    const char* first_member;
    const char* second_member;
    QString Credentials::*first;
    QString Credentials::*second;
};

const PairSlot kDiscogs{_DISCOGS_TOKEN_FILE, "token", "secret", &Credentials::discogs_token,
                        &Credentials::discogs_token_secret};
const PairSlot kSpotify{_SPOTIFY_CREDS_FILE, "client_id", "client_secret", &Credentials::spotify_client_id,
                        &Credentials::spotify_client_secret};

void set_pair(const PairSlot& slot, const QString& first, const QString& second)
{
    Credentials& c = state();
    std::lock_guard lock(c.m);
    c.*slot.first = first;
    c.*slot.second = second;
}

// Missing members are empty; an unreadable file leaves the state alone.
bool load_pair(const PairSlot& slot)
{
    // The file is read before set_pair takes the lock, so threads reading credentials do not wait
    // for the disk.
    const auto object = read_credential_file(slot.file());
    if (!object)
        return false;
    const QString first = json_text(*object, QString::fromLatin1(slot.first_member));
    const QString second = json_text(*object, QString::fromLatin1(slot.second_member));
    set_pair(slot, first, second);
    // The state is set even when this is false: a file with a token but no secret stores the
    // token, empties the secret and reports false.
    return !first.isEmpty() && !second.isEmpty();
}

void write_pair(const PairSlot& slot, const QString& first, const QString& second)
{
    write_credential_file(slot.file(), {{QString::fromLatin1(slot.first_member), first},
                                        {QString::fromLatin1(slot.second_member), second}});
}

} // namespace

QString _discogs_token()
{
    return read(&Credentials::discogs_token);
}

QString _discogs_token_secret()
{
    return read(&Credentials::discogs_token_secret);
}

bool _discogs_load_token()
{
    return load_pair(kDiscogs);
}

void _discogs_save_token(const QString& token, const QString& secret)
{
    // Comes before the file work, so if writing throws, the new values are still in use for this
    // run.
    set_pair(kDiscogs, token, secret);
    // The file exists only while connected.
    if (!token.isEmpty() && !secret.isEmpty())
        write_pair(kDiscogs, token, secret);
    else
        QFile::remove(_DISCOGS_TOKEN_FILE());
}

QString _spotify_client_id()
{
    return read(&Credentials::spotify_client_id);
}

QString _spotify_client_secret()
{
    return read(&Credentials::spotify_client_secret);
}

bool _spotify_load_creds()
{
    return load_pair(kSpotify);
}

void _spotify_save_creds(const QString& cid, const QString& csec)
{
    set_pair(kSpotify, cid, csec);
    // Two empty texts are written too; a later load then reads them back as empty and reports
    // false.
    write_pair(kSpotify, cid, csec);
}

QString _acoustid_api_key()
{
    return read(&Credentials::acoustid_api_key);
}

QString _acoustid_load_key()
{
    const auto object = read_credential_file(_ACOUSTID_KEY_FILE());
    // Unlike load_pair, a missing or unreadable file gives an empty key here, which replaces the
    // one in memory.
    const QString key = object ? json_text(*object, QStringLiteral("api_key")) : QString();
    Credentials& c = state();
    std::lock_guard lock(c.m);
    c.acoustid_api_key = key;
    return key;
}

void _acoustid_save_key(const QString& key)
{
    {
        // The inner block releases the lock before the file is written, so readers do not wait for
        // the disk.
        Credentials& c = state();
        std::lock_guard lock(c.m);
        c.acoustid_api_key = key;
    }
    write_credential_file(_ACOUSTID_KEY_FILE(), {{QStringLiteral("api_key"), key}});
}

} // namespace selvane
