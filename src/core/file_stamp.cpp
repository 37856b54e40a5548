#include "core/file_stamp.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <mutex>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#endif
#ifdef Q_OS_MACOS
#include <sys/mount.h>
#include <sys/param.h>
#endif

namespace selvane {

#ifndef Q_OS_WIN
namespace {

#ifdef Q_OS_LINUX
// The types statfs gives the kernel's FAT and exFAT drivers and FUSE.
constexpr unsigned long MSDOS_MAGIC = 0x4d44;
constexpr unsigned long EXFAT_MAGIC = 0x2011BAB0;
constexpr unsigned long FUSE_MAGIC = 0x65735546;

// A FAT or exFAT boot sector at the start of a device: the driver of a
// block-device FUSE mount (exfat-fuse, ntfs-3g) is not named anywhere else.
// A device that cannot be read is taken for one of them.
bool device_is_fat(const QString& device)
{
    QFile dev(device);
    if (!dev.open(QIODevice::ReadOnly))
        return true;
    const QByteArray boot = dev.read(512);
    if (boot.size() < 90)
        return true;
    if (boot.mid(3, 8) == "NTFS    ")
        return false;
    return boot.mid(3, 8) == "EXFAT   " || boot.mid(54, 3) == "FAT" || boot.mid(82, 3) == "FAT";
}

// What the mount table says of the FUSE file system on `device`: its driver
// by name (fuse.NAME) or by the device it serves (fuseblk).
bool fuse_keeps_change_time(dev_t device)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray id = QByteArray::number(major(device)) + ':' + QByteArray::number(minor(device));
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 3 || fields[2] != id || dash < 0 || dash + 2 >= fields.size())
            continue;
        const QByteArray type = fields[dash + 1];
        if (type.startsWith("fuse."))
            return !type.toLower().contains("fat");
        if (type == "fuseblk")
            return !device_is_fat(QFile::decodeName(fields[dash + 2]));
        return true;
    }
    return false;
}

bool judge_file_system(const QByteArray& local, dev_t device)
{
    struct statfs fs {};
    if (::statfs(local.constData(), &fs) != 0)
        return true;
    const auto type = static_cast<unsigned long>(fs.f_type);
    if (type == MSDOS_MAGIC || type == EXFAT_MAGIC)
        return false;
    if (type == FUSE_MAGIC)
        return fuse_keeps_change_time(device);
    return true;
}
#elif defined(Q_OS_MACOS)
bool judge_file_system(const QByteArray& local, dev_t)
{
    struct statfs fs {};
    if (::statfs(local.constData(), &fs) != 0)
        return true;
    const QByteArray type(fs.f_fstypename);
    return type != "msdos" && type != "exfat";
}
#else
bool judge_file_system(const QByteArray&, dev_t)
{
    return true;
}
#endif

// Asked once per device: tens of thousands of files lie on a few. `local`
// gives the path in the file system's encoding, made only on a first ask.
template <typename Local>
bool keeps_change_time_on(dev_t device, const Local& local)
{
    static std::mutex mutex;
    static QHash<quint64, bool> known;
    {
        std::lock_guard lock(mutex);
        const auto it = known.constFind(quint64(device));
        if (it != known.cend())
            return *it;
    }
    const bool kept = judge_file_system(local(), device);
    std::lock_guard lock(mutex);
    known.insert(quint64(device), kept);
    return kept;
}

template <typename Local>
std::optional<FileStamp> stamp_of(const struct stat& st, const Local& local)
{
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    FileStamp stamp;
    stamp.proves_unchanged = keeps_change_time_on(st.st_dev, local);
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
    return stamp_of(st, [&] { return name; });
#endif
}

bool keeps_change_time(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    return true;
#else
    const QByteArray local = QFile::encodeName(path);
    struct stat st{};
    if (::stat(local.constData(), &st) != 0)
        return true;
    return keeps_change_time_on(st.st_dev, [&] { return local; });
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
        // The whole path only for a device met for the first time.
        return stamp_of(st, [&] { return QFile::encodeName(path); });
    }
#endif
    return file_stamp(path);
}

} // namespace selvane
