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
    static Credentials c;
    return c;
}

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
    const auto object = read_credential_file(_DISCOGS_TOKEN_FILE());
    if (!object)
        return false;
    const QString token = json_text(*object, QStringLiteral("token"));
    const QString secret = json_text(*object, QStringLiteral("secret"));
    Credentials& c = state();
    std::lock_guard lock(c.m);
    c.discogs_token = token;
    c.discogs_token_secret = secret;
    return !token.isEmpty() && !secret.isEmpty();
}

void _discogs_save_token(const QString& token, const QString& secret)
{
    {
        Credentials& c = state();
        std::lock_guard lock(c.m);
        c.discogs_token = token;
        c.discogs_token_secret = secret;
    }
    if (!token.isEmpty() && !secret.isEmpty())
        write_credential_file(_DISCOGS_TOKEN_FILE(),
                              {{QStringLiteral("token"), token}, {QStringLiteral("secret"), secret}});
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
    const auto object = read_credential_file(_SPOTIFY_CREDS_FILE());
    if (!object)
        return false;
    const QString cid = json_text(*object, QStringLiteral("client_id"));
    const QString csec = json_text(*object, QStringLiteral("client_secret"));
    Credentials& c = state();
    std::lock_guard lock(c.m);
    c.spotify_client_id = cid;
    c.spotify_client_secret = csec;
    return !cid.isEmpty() && !csec.isEmpty();
}

void _spotify_save_creds(const QString& cid, const QString& csec)
{
    {
        Credentials& c = state();
        std::lock_guard lock(c.m);
        c.spotify_client_id = cid;
        c.spotify_client_secret = csec;
    }
    write_credential_file(_SPOTIFY_CREDS_FILE(),
                          {{QStringLiteral("client_id"), cid}, {QStringLiteral("client_secret"), csec}});
}

QString _acoustid_api_key()
{
    return read(&Credentials::acoustid_api_key);
}

QString _acoustid_load_key()
{
    const auto object = read_credential_file(_ACOUSTID_KEY_FILE());
    const QString key = object ? json_text(*object, QStringLiteral("api_key")) : QString();
    Credentials& c = state();
    std::lock_guard lock(c.m);
    c.acoustid_api_key = key;
    return key;
}

void _acoustid_save_key(const QString& key)
{
    {
        Credentials& c = state();
        std::lock_guard lock(c.m);
        c.acoustid_api_key = key;
    }
    write_credential_file(_ACOUSTID_KEY_FILE(), {{QStringLiteral("api_key"), key}});
}

} // namespace selvane
