#include "core/file_lock.h"

#include "core/file_meta.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace selvane {

namespace {

// How long a waiting writer sleeps between tries; a tag write takes
// milliseconds, a rewrite of a large WAV file in place a few seconds.
constexpr int RETRY_MS = 20;

} // namespace

#ifdef Q_OS_WIN

std::optional<FileIdentity> file_identity(const QString& path)
{
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok)
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool FileLock::acquire(const QString& path, QString* error, int timeout_ms)
{
    release();
    const QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (error)
                *error = file_error(path, QStringLiteral("cannot open the file"));
            return false;
        }
        OVERLAPPED at{};
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            BY_HANDLE_FILE_INFORMATION info{};
            GetFileInformationByHandle(h, &info);
            handle_ = reinterpret_cast<std::intptr_t>(h);
            identity_ = {info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
            if (still_named_by(path))
                return true;
            release();
            continue;
        }
        CloseHandle(h);
        if (deadline.hasExpired()) {
            if (error)
                *error = file_error(path, QStringLiteral("another writer holds the file"));
            return false;
        }
        QThread::msleep(RETRY_MS);
    }
}

void FileLock::release()
{
    if (handle_ == -1)
        return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = -1;
}

#else

std::optional<FileIdentity> file_identity(const QString& path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

bool FileLock::acquire(const QString& path, QString* error, int timeout_ms)
{
    release();
    const QDeadlineTimer deadline(timeout_ms);
    const QByteArray name = QFile::encodeName(path);
    for (;;) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (error)
                *error = file_error(path, errno);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat st{};
            ::fstat(fd, &st);
            handle_ = fd;
            identity_ = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
            // Another writer may have replaced the file while this one waited.
            if (still_named_by(path))
                return true;
            release();
            continue;
        }
        const int reason = errno;
        ::close(fd);
        if (reason != EWOULDBLOCK && reason != EINTR) {
            // A file system without locks (some network shares): go on
            // unlocked rather than refuse every save there.
            if (reason == ENOLCK || reason == EOPNOTSUPP) {
                const auto id = file_identity(path);
                identity_ = id.value_or(FileIdentity{});
                return id.has_value();
            }
            if (error)
                *error = file_error(path, reason);
            return false;
        }
        if (deadline.hasExpired()) {
            if (error)
                *error = file_error(path, QStringLiteral("another writer holds the file"));
            return false;
        }
        QThread::msleep(RETRY_MS);
    }
}

void FileLock::release()
{
    if (handle_ == -1)
        return;
    ::close(int(handle_)); // closing the descriptor releases the lock
    handle_ = -1;
}

#endif

FileLock::~FileLock()
{
    release();
}

bool FileLock::still_named_by(const QString& path) const
{
    return file_identity(path) == identity_;
}

} // namespace selvane
