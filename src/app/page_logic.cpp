#include "app/page_logic.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace selvane {

std::optional<double> parse_level_text(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QStringList distinct_folders(const QStringList& files)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& f : files) {
        const QString dir = QFileInfo(f).path();
        if (!seen.contains(dir)) {
            seen.insert(dir);
            out.append(dir);
        }
    }
    return out;
}

Qt::CaseSensitivity platform_name_case()
{
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

namespace {

QStringList folder_files(const QDir& d)
{
    return d.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

QStringList scan_norm_folder(const QString& dir, const QStringList& exts)
{
    const QDir d(dir);
    const QStringList names = folder_files(d);
    QStringList found;
    for (const QString& ext : exts)
        for (const QString& name : names)
            if (name.endsWith(ext, platform_name_case()))
                found.append(d.filePath(name));
    std::stable_sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, platform_name_case()) < 0;
    });
    return found;
}

QStringList scan_conv_folder(const QString& dir, const QStringList& exts)
{
    const QDir d(dir);
    QStringList found;
    for (const QString& name : folder_files(d)) {
        const bool match = std::any_of(exts.begin(), exts.end(), [&](const QString& e) {
            return name.endsWith(QLatin1Char('.') + e, platform_name_case());
        });
        if (match)
            found.append(d.filePath(name));
    }
    found.removeDuplicates();
    std::stable_sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).fileName().toLower() < QFileInfo(b).fileName().toLower();
    });
    return found;
}

QString resolved_path(const QString& path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // Resolve the deepest existing parent and keep the missing rest as written.
    QStringList rest;
    while (!info.exists() && info.fileName() != info.filePath()) {
        rest.prepend(info.fileName());
        const QString parent = info.path();
        if (parent == info.filePath())
            break;
        info = QFileInfo(parent);
    }
    const QString base = info.canonicalFilePath().isEmpty() ? info.filePath() : info.canonicalFilePath();
    return QDir::cleanPath(base + QLatin1Char('/') + rest.join(QLatin1Char('/')));
}

bool destination_is_source_folder(const QString& dst, const QStringList& files)
{
    const QString d = resolved_path(dst);
    return std::any_of(files.begin(), files.end(),
                       [&](const QString& f) { return resolved_path(QFileInfo(f).absolutePath()) == d; });
}

QString conv_output_path(const QString& dst, const QString& file, const QString& ext)
{
    return QDir(dst).filePath(QFileInfo(file).completeBaseName() + ext);
}

} // namespace selvane
