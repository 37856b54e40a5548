#include "audio/source_scan.h"

#include "audio/loudness.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace selvane {

namespace {

// The files directly in `folder`, in name order, dot files included and
// partial outputs left out.
QFileInfoList folder_files(const QString& folder)
{
    QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    files.removeIf([](const QFileInfo& f) { return is_partial_output_name(f.fileName()); });
    return files;
}

// `name` ends in `ext` (".wav"): in any case, or else as written or in
// capitals.
bool has_extension(const QString& name, const QString& ext, Qt::CaseSensitivity cs)
{
    return name.endsWith(ext, cs) || (cs == Qt::CaseSensitive && name.endsWith(ext.toUpper()));
}

// Unicode code point order, the order of a plain text sort.
bool code_point_less(const QString& a, const QString& b)
{
    const std::u32string x = a.toStdU32String();
    const std::u32string y = b.toStdU32String();
    return x < y;
}

} // namespace

QString file_suffix(const QString& file_name)
{
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == file_name.size() - 1)
        return {};
    return file_name.mid(dot);
}

QString file_stem(const QString& file_name)
{
    return file_name.left(file_name.size() - file_suffix(file_name).size());
}

Qt::CaseSensitivity platform_name_case()
{
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

QStringList scan_norm_folder(const QString& folder, Qt::CaseSensitivity cs)
{
    const QFileInfoList files = folder_files(folder);
    QStringList found;
    for (const QString& ext : NORM_EXTS()) {
        for (const QFileInfo& f : files) {
            if (has_extension(f.fileName(), ext, cs))
                found << f.filePath();
        }
    }
    if (cs == Qt::CaseInsensitive) {
        std::stable_sort(found.begin(), found.end(),
                         [](const QString& a, const QString& b) { return code_point_less(a.toLower(), b.toLower()); });
    } else {
        std::stable_sort(found.begin(), found.end(), code_point_less);
    }
    return found;
}

QStringList scan_conv_folder(const QString& folder, Qt::CaseSensitivity cs)
{
    const QFileInfoList files = folder_files(folder);
    QStringList found;
    QSet<QString> seen;
    for (const QString& ext : AUDIO_EXTS()) {
        for (const QFileInfo& f : files) {
            if (has_extension(f.fileName(), QLatin1Char('.') + ext, cs) && !seen.contains(f.filePath())) {
                seen.insert(f.filePath());
                found << f.filePath();
            }
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        return code_point_less(QFileInfo(a).fileName().toLower(), QFileInfo(b).fileName().toLower());
    });
    return found;
}

} // namespace selvane
