/*
 * Builds the User-Agent bytes for outgoing requests from one shared product text and the contact
 * setting, which is looked up on each call, so both forms name the same version.
 */
#include "services/identity.h"

#include "core/app_info.h"
#include "core/settings.h"

namespace selvane {

namespace {

QString product()
{
    return QStringLiteral("Vantorel_-_Selvane_v%1").arg(QString::fromUtf8(APP_VERSION));
}

} // namespace

QString _CONTACT_EMAIL()
{
    return setting(Setting::ContactEmail);
}

QByteArray _MB_UA()
{
    return (product() + QStringLiteral(" (") + _CONTACT_EMAIL() + QStringLiteral(")")).toUtf8();
}

QByteArray _DISCOGS_UA()
{
    return (product() + QStringLiteral(" +") + _CONTACT_EMAIL()).toUtf8();
}

} // namespace selvane
