#include "core/file_stamp.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace selvane {

#ifndef Q_OS_WIN
namespace {

std::optional<FileStamp> stamp_of(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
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
}

} // namespace
#endif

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
    if (::stat(name.constData(), &st) != 0)
        return std::nullopt;
    return stamp_of(st);
#endif
}

FolderStamps::FolderStamps(const QString& folder) : prefix_(folder)
{
    if (!prefix_.endsWith(QLatin1Char('/')))
        prefix_ += QLatin1Char('/');
#ifndef Q_OS_WIN
    fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

FolderStamps::~FolderStamps()
{
#ifndef Q_OS_WIN
    if (fd_ >= 0)
        ::close(fd_);
#endif
}

std::optional<FileStamp> FolderStamps::of(const QString& path) const
{
#ifndef Q_OS_WIN
    const bool inside = fd_ >= 0 && path.size() > prefix_.size() && path.startsWith(prefix_) &&
                        path.indexOf(QLatin1Char('/'), prefix_.size()) < 0;
    if (inside) {
        struct stat st{};
        const QByteArray name = QFile::encodeName(QStringView(path).sliced(prefix_.size()).toString());
        if (::fstatat(fd_, name.constData(), &st, 0) != 0)
            return std::nullopt;
        return stamp_of(st);
    }
#endif
    return file_stamp(path);
}

} // namespace selvane
