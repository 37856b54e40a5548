#include "audio/source_scan.h"

#include "audio/loudness.h"
#include "core/folder_list.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>
#include <vector>

namespace selvane {

namespace {

// `name` ends in `ext` (".wav"): in any case, or else as written or in
// capitals.
bool has_extension(QStringView name, const QString& ext, Qt::CaseSensitivity cs)
{
    return name.endsWith(ext, cs) || (cs == Qt::CaseSensitive && name.endsWith(ext.toUpper()));
}

// A file directly in a folder: its path as QDir spells it, and its name.
struct FolderFile {
    QString path;
    qsizetype name_at = 0;
    QStringView name() const { return QStringView(path).sliced(name_at); }
};

// The files directly in `folder` as QDir lists them in name order, dot files
// included and this program's work files (partial outputs, complete copies,
// journals) left out. The audio files among those whose
// names are not valid UTF-8, which no decoded path reaches, go to `skipped`
// (when given) instead; `audio` tells them by their names.
std::vector<FolderFile> folder_files(const QString& folder, const std::function<bool(QStringView name)>& audio,
                                     QStringList* skipped)
{
    FolderFiles listing = list_folder_files(folder);
    std::sort(listing.paths.begin(), listing.paths.end());
    std::vector<FolderFile> files;
    files.reserve(std::size_t(listing.paths.size()));
    for (const QString& path : std::as_const(listing.paths)) {
        if (!is_work_file_name(QStringView(path).sliced(listing.name_at)))
            files.push_back({path, listing.name_at});
    }
    for (const QString& shown : std::as_const(listing.undecodable)) {
        if (skipped && audio(QStringView(shown).sliced(listing.name_at)))
            *skipped << shown;
    }
    return files;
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

QStringList scan_norm_folder(const QString& folder, Qt::CaseSensitivity cs, QStringList* skipped)
{
    const auto audio = [&](QStringView name) {
        return std::any_of(NORM_EXTS().cbegin(), NORM_EXTS().cend(),
                           [&](const QString& ext) { return has_extension(name, ext, cs); });
    };
    const std::vector<FolderFile> files = folder_files(folder, audio, skipped);
    QStringList found;
    for (const QString& ext : NORM_EXTS()) {
        for (const FolderFile& f : files) {
            if (has_extension(f.name(), ext, cs))
                found << f.path;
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

QStringList scan_conv_folder(const QString& folder, Qt::CaseSensitivity cs, QStringList* skipped)
{
    const auto audio = [&](QStringView name) {
        return std::any_of(AUDIO_EXTS().cbegin(), AUDIO_EXTS().cend(),
                           [&](const QString& ext) { return has_extension(name, QLatin1Char('.') + ext, cs); });
    };
    const std::vector<FolderFile> files = folder_files(folder, audio, skipped);
    QStringList found;
    QSet<QString> seen;
    for (const QString& ext : AUDIO_EXTS()) {
        for (const FolderFile& f : files) {
            if (has_extension(f.name(), QLatin1Char('.') + ext, cs) && !seen.contains(f.path)) {
                seen.insert(f.path);
                found << f.path;
            }
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        return code_point_less(QFileInfo(a).fileName().toLower(), QFileInfo(b).fileName().toLower());
    });
    return found;
}

} // namespace selvane
