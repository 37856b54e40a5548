#include "core/folder_list.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace selvane {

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
        if (!folder_entry)
            out.paths << prefix + QFile::decodeName(name);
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
