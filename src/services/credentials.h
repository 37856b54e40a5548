#pragma once

#include "services/service_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace selvane {

// The user's credentials for the online services: process-wide values that
// the window's thread and the workers share (each access is locked), and the
// small JSON files in the home folder that keep them. The files are readable
// and writable by their owner alone from their first byte and are written
// atomically; nothing here ever logs a credential.

// Home-folder paths of the three files.
QString _DISCOGS_TOKEN_FILE();
QString _SPOTIFY_CREDS_FILE();
QString _ACOUSTID_KEY_FILE();

// Reads a credential file that must hold a JSON object; none on any failure.
std::optional<QJsonObject> read_credential_file(const QString& path);
// Writes string members in their order with owner-only rights; throws
// ServiceError when the file cannot be written.
void write_credential_file(const QString& path, const QList<QPair<QString, QString>>& members);

// Discogs access token. Connected exactly when the token is non-empty.
QString _discogs_token();
QString _discogs_token_secret();
// Reads the token file into the state; true when both values are non-empty.
// A missing or unreadable file leaves the state unchanged.
bool _discogs_load_token();
// Sets the state, then writes the file when both are non-empty and deletes it
// otherwise (how the user disconnects). Throws ServiceError when writing fails.
void _discogs_save_token(const QString& token, const QString& secret);

// Spotify application credentials. Connected when both are non-empty.
QString _spotify_client_id();
QString _spotify_client_secret();
// Reads the file into the state; true when both are non-empty. A missing or
// unreadable file reports false and leaves the state unchanged.
bool _spotify_load_creds();
// Sets the state and writes the file, also with two empty texts (disconnect).
void _spotify_save_creds(const QString& cid, const QString& csec);

// AcoustID application key.
QString _acoustid_api_key();
// Reads the key file into the state (empty on any failure) and returns it.
QString _acoustid_load_key();
void _acoustid_save_key(const QString& key);

} // namespace selvane
