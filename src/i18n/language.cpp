#include "i18n/language.h"

#include "core/config_file.h"
#include "core/process_value.h"
#include "i18n/catalogue.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace selvane {

namespace {

ProcessValue<QString> g_lang{QStringLiteral("de")};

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
    return g_lang.get();
}

void set_current_lang(const QString& lang)
{
    g_lang.set(lang);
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
    store_settings({{QStringLiteral("lang"), lang}});
}

}  // namespace selvane
