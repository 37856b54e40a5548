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

// One try to open and lock the file a path names.
struct Attempt {
    enum Outcome {
        Locked,  // `handle` holds the lock on `identity`
        Busy,    // another writer holds it
        NoLocks, // the file system takes no locks
        Failed,  // `error` says why
    } outcome = Failed;
    std::intptr_t handle = -1;
    FileIdentity identity;
    QString error;
};

Attempt try_lock(const QString& path);
void close_handle(std::intptr_t handle);

} // namespace

#ifdef Q_OS_WIN

namespace {

HANDLE open_for_identity(const QString& path, DWORD access, DWORD flags)
{
    return CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
}

std::optional<FileIdentity> identity_of(HANDLE h)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

Attempt try_lock(const QString& path)
{
    const HANDLE h = open_for_identity(path, GENERIC_READ, 0);
    if (h == INVALID_HANDLE_VALUE)
        return {Attempt::Failed, -1, {}, file_error(path, QStringLiteral("cannot open the file"))};
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        CloseHandle(h);
        return {Attempt::Busy, -1, {}, {}};
    }
    return {Attempt::Locked, reinterpret_cast<std::intptr_t>(h), identity_of(h).value_or(FileIdentity{}), {}};
}

void close_handle(std::intptr_t handle)
{
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}

} // namespace

std::optional<FileIdentity> file_identity(const QString& path)
{
    const HANDLE h = open_for_identity(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const auto identity = identity_of(h);
    CloseHandle(h);
    return identity;
}

#else

namespace {

Attempt try_lock(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {Attempt::Failed, -1, {}, file_error(path, errno)};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        struct stat st{};
        ::fstat(fd, &st);
        return {Attempt::Locked, fd, {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}, {}};
    }
    const int reason = errno;
    ::close(fd);
    if (reason == EWOULDBLOCK || reason == EINTR)
        return {Attempt::Busy, -1, {}, {}};
    if (reason == ENOLCK || reason == EOPNOTSUPP)
        return {Attempt::NoLocks, -1, {}, {}};
    return {Attempt::Failed, -1, {}, file_error(path, reason)};
}

void close_handle(std::intptr_t handle)
{
    ::close(int(handle)); // closing the descriptor releases the lock
}

} // namespace

std::optional<FileIdentity> file_identity(const QString& path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

#endif

bool FileLock::acquire(const QString& path, QString* error, int timeout_ms)
{
    release();
    const QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        Attempt attempt = try_lock(path);
        switch (attempt.outcome) {
        case Attempt::Locked:
            handle_ = attempt.handle;
            identity_ = attempt.identity;
            // Another writer may have replaced the file while this one waited.
            if (still_named_by(path))
                return true;
            release();
            continue;
        case Attempt::NoLocks: {
            // A file system without locks (some network shares): go on
            // unlocked rather than refuse every save there.
            const auto id = file_identity(path);
            identity_ = id.value_or(FileIdentity{});
            return id.has_value();
        }
        case Attempt::Failed:
            if (error)
                *error = attempt.error;
            return false;
        case Attempt::Busy:
            break;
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
    close_handle(handle_);
    handle_ = -1;
}

FileLock::~FileLock()
{
    release();
}

bool FileLock::still_named_by(const QString& path) const
{
    return file_identity(path) == identity_;
}

} // namespace selvane
