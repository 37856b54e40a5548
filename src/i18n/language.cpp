#include "i18n/language.h"

#include "core/atomic_file.h"
#include "i18n/catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

namespace selvane {

namespace {

std::mutex g_lang_mutex;
QString g_lang = QStringLiteral("de");

// Reads the settings object into *out; false (and *out untouched) when the
// file is missing, unreadable, not JSON or not an object.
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

QString text_of(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    // Not validated: any other value is kept in its JSON text form, which the
    // catalogue treats like any unknown code.
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("None");
    if (v.isBool())
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
}

}  // namespace

QString current_lang()
{
    std::lock_guard lock(g_lang_mutex);
    return g_lang;
}

void set_current_lang(const QString& lang)
{
    std::lock_guard lock(g_lang_mutex);
    g_lang = lang;
}

QString settings_file_path()
{
    return QDir(QDir::homePath()).filePath(QStringLiteral(".selvane_config.json"));
}

void load_lang()
{
    QJsonObject obj;
    if (!read_settings(&obj))
        return;
    set_current_lang(obj.contains(QStringLiteral("lang")) ? text_of(obj.value(QStringLiteral("lang")))
                                                         : QStringLiteral("de"));
}

QString system_lang(const QLocale& system)
{
    const QStringList wanted = system.uiLanguages();
    const QString code = wanted.isEmpty() ? QString() : wanted.first().section(QLatin1Char('-'), 0, 0).toLower();
    return LANGUAGES().contains(code) ? code : QStringLiteral("de");
}

void load_start_lang(const QLocale& system)
{
    QJsonObject obj;
    if (read_settings(&obj)) {
        set_current_lang(obj.contains(QStringLiteral("lang")) ? text_of(obj.value(QStringLiteral("lang")))
                                                             : system_lang(system));
        return;
    }
    if (!QFileInfo::exists(settings_file_path()))
        set_current_lang(system_lang(system));
}

void save_lang(const QString& lang)
{
    set_current_lang(lang);
    QJsonObject obj; // stays empty when there is no usable settings object
    read_settings(&obj);
    obj.insert(QStringLiteral("lang"), lang);
    write_file_atomically(settings_file_path(), ascii_json(obj));
}

}  // namespace selvane
