#include "index/library_index.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace selvane {

QString index_key(const QString& path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath());
}

QString default_index_file()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/selvane/library.sqlite");
}

} // namespace selvane
