#include "index/library_index.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace selvane {

namespace {

// Whether cleanPath would hand the path back as it is: absolute, '/'
// separators, no empty, "." or ".." part, no final '/'. A folder's paths
// nearly always are, and a large folder then keys without a copy each.
bool already_clean(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.size() < 2 || path.endsWith(QLatin1Char('/')))
        return false;
    qsizetype part = 1; // where the current part begins
    for (qsizetype i = 1; i <= path.size(); ++i) {
        const QChar c = i < path.size() ? path.at(i) : QChar(u'/');
        if (c == QLatin1Char('\\'))
            return false;
        if (c != QLatin1Char('/'))
            continue;
        const QStringView name = QStringView(path).sliced(part, i - part);
        if (name.isEmpty() || name == u"." || name == u"..")
            return false;
        part = i + 1;
    }
    return true;
}

} // namespace

QString index_key(const QString& path)
{
    if (already_clean(path))
        return path;
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QFileInfo(path).absoluteFilePath());
}

QStringView folder_of(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return u".";
    // A root keeps its slash ("/", "C:/"): without it a drive names its
    // current folder.
    const bool root = slash == 0 || (slash == 2 && path.at(1) == QLatin1Char(':'));
    return path.left(root ? slash + 1 : slash);
}

QString default_index_file()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/selvane/library.sqlite");
}

} // namespace selvane
