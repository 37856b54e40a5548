#include "core/config_file.h"

#include "core/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace selvane {

namespace {

// JSON text with every non-ASCII character escaped as \uXXXX, so the file
// reads the same whatever encoding a reader assumes. Non-ASCII characters can
// only occur inside strings, where the escape means the same character.
QByteArray ascii_json(const QJsonObject& obj)
{
    const QString text = QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            out += QStringLiteral("\\u%1").arg(static_cast<uint>(u), 4, 16, QLatin1Char('0')).toLatin1();
        }
    }
    return out;
}

}  // namespace

QString settings_file_path()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral(".selvane_config.json"));
}

bool read_settings(QJsonObject* out)
{
    QFile file(settings_file_path());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *out = doc.object();
    return true;
}

bool store_settings(const QJsonObject& values)
{
    QJsonObject obj; // stays empty when there is no usable settings object
    read_settings(&obj);
    for (auto it = values.begin(); it != values.end(); ++it)
        obj.insert(it.key(), it.value());
    return write_file_atomically(settings_file_path(), ascii_json(obj));
}

}  // namespace selvane
