#include "core/file_stamp.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace selvane {

std::optional<FileStamp> file_stamp(const QString& path, const QByteArray& local)
{
#ifdef Q_OS_WIN
    Q_UNUSED(local);
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    FileStamp stamp;
    stamp.size = info.size();
    stamp.mtime_ns = info.lastModified().toMSecsSinceEpoch() * 1000000;
    stamp.ctime_ns = info.birthTime().toMSecsSinceEpoch() * 1000000;
    return stamp;
#else
    struct stat st{};
    const QByteArray name = local.isEmpty() ? QFile::encodeName(path) : local;
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileStamp stamp;
    stamp.size = st.st_size;
#ifdef Q_OS_MACOS
    stamp.mtime_ns = std::int64_t(st.st_mtimespec.tv_sec) * 1000000000 + st.st_mtimespec.tv_nsec;
    stamp.ctime_ns = std::int64_t(st.st_ctimespec.tv_sec) * 1000000000 + st.st_ctimespec.tv_nsec;
#else
    stamp.mtime_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ctime_ns = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
#endif
    stamp.inode = std::uint64_t(st.st_ino);
    return stamp;
#endif
}

} // namespace selvane
