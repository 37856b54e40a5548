#include "core/folder_list.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <algorithm>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace selvane {

#if defined(Q_OS_UNIX)
namespace {

bool is_ascii(const char* name)
{
    for (; *name; ++name) {
        if (static_cast<unsigned char>(*name) >= 0x80)
            return false;
    }
    return true;
}

} // namespace
#endif

QString shown_name(const QByteArray& name)
{
    QString shown;
    for (qsizetype at = 0; at < name.size();) {
        const auto lead = static_cast<unsigned char>(name.at(at));
        // The length a sequence with this lead byte has; 1 for ASCII and
        // for bytes that begin none.
        const qsizetype length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
        const QByteArrayView sequence(name.constData() + at, std::min(length, name.size() - at));
        if (lead < 0x80 || (length > 1 && sequence.size() == length && sequence.isValidUtf8())) {
            shown += QString::fromUtf8(sequence);
            at += length;
        } else {
            // Only bytes from 0x80 up come here: two digits.
            shown += QLatin1String("\\x") + QString::number(lead, 16).toUpper();
            ++at;
        }
    }
    return shown;
}

FolderFiles list_folder_files(const QString& folder)
{
    FolderFiles out;
    QDir dir(folder);
    QString prefix = dir.path();
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    out.name_at = prefix.size();
#if defined(Q_OS_UNIX)
    // The directory as it lies on disk: a name each, and a status call only
    // where the file system does not name the type. A folder of tens of
    // thousands of tracks is listed several times faster than by building
    // a file info per entry.
    DIR* listing = opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return out;
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool folder_entry = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // A link counts as what it leads to; a dangling one as a file.
            struct stat st {};
            folder_entry = fstatat(dirfd(listing), name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (folder_entry)
            continue;
        const QString decoded = QFile::decodeName(name);
        // ASCII always comes back as it was; any other name must, or it is
        // one that no decoded path reaches.
        if (is_ascii(name) || QFile::encodeName(decoded) == name)
            out.paths << prefix + decoded;
        else
            out.undecodable << prefix + shown_name(name);
    }
    closedir(listing);
#else
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    QDirIterator it(dir);
    while (it.hasNext()) {
        out.paths << it.next();
    }
#endif
    return out;
}

} // namespace selvane
