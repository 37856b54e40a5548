#pragma once
// The user's settings file, `~/.selvane_config.json`: one JSON object whose
// keys belong to different owners (the language, the analysis choices). Each
// owner reads the object and stores its own keys, keeping the others.
#include <QJsonObject>
#include <QString>

namespace selvane {

// `~/.selvane_config.json` in the home folder of the moment.
QString settings_file_path();

// Reads the settings object into *out; false (and *out untouched) when the
// file is missing, unreadable, not JSON or not an object.
bool read_settings(QJsonObject* out);

// Lays `values` over the stored object (an unusable file counts as empty)
// and writes it whole, atomically, with every non-ASCII character escaped.
// False when it could not be written.
bool store_settings(const QJsonObject& values);

}  // namespace selvane
