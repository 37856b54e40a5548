/*
 * Locates Qt's own translation file for a language and keeps at most one such translator
 * installed.
 */
#include "app/toolkit_translation.h"

#include "i18n/catalogue.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace selvane::app {

QString toolkit_translation_file(const QString& lang)
{
    const QString code = LANGUAGES().contains(lang) ? lang : QStringLiteral("de");
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_%1.qm").arg(code);
}

bool install_toolkit_translation(const QString& lang)
{
    // One translator for the process, owned by the application object.
    static QPointer<QTranslator> installed;
    // The old translator goes before the new file is tried, so a failed load leaves none
    // installed, not the previous one.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto* t = new QTranslator(QCoreApplication::instance());
    if (!t->load(toolkit_translation_file(lang))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    // The QPointer becomes null by itself if the application object deletes the translator.
    installed = t;
    return true;
}

} // namespace selvane::app
