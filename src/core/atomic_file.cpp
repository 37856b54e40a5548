#include "core/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/syscall.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace selvane {

namespace {

void set_error(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

#ifdef Q_OS_UNIX
mode_t current_umask()
{
    // umask can only be read by setting it; do it once, under a lock, before
    // any worker is likely to create files.
    static std::once_flag once;
    static mode_t mask = 022;
    std::call_once(once, [] {
        mask = ::umask(022);
        ::umask(mask);
    });
    return mask;
}
#endif

#ifndef Q_OS_UNIX
QFileDevice::Permissions owner_only()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
           QFileDevice::WriteUser;
}
#endif

bool apply_permissions(const QString& temp, const QString& target, FileAccess access)
{
#ifdef Q_OS_UNIX
    mode_t mode;
    struct stat st {};
    if (access == FileAccess::OwnerOnly) {
        mode = 0600;
    } else if (::stat(QFile::encodeName(target).constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode = 0666 & ~current_umask();
    }
    return ::chmod(QFile::encodeName(temp).constData(), mode) == 0;
#else
    if (access == FileAccess::OwnerOnly)
        return QFile::setPermissions(temp, owner_only());
    if (QFileInfo::exists(target))
        return QFile::setPermissions(temp, QFile::permissions(target));
    return true;
#endif
}

std::mutex g_pending_mutex;
std::set<QString>& pending_temps()
{
    static std::set<QString> paths;
    return paths;
}

void track_pending(const QString& path, bool pending)
{
    std::lock_guard lock(g_pending_mutex);
    if (pending)
        pending_temps().insert(path);
    else
        pending_temps().erase(path);
}

}  // namespace

void note_pending_temp_file(const QString& path)
{
    track_pending(path, true);
}

void forget_pending_temp_file(const QString& path)
{
    track_pending(path, false);
}

void remove_pending_temp_files()
{
    std::lock_guard lock(g_pending_mutex);
    for (const QString& path : pending_temps())
        QFile::remove(path);
    pending_temps().clear();
}

AtomicFile::AtomicFile(QString target, FileAccess access)
    : target_(std::move(target)), access_(access)
{
}

AtomicFile::~AtomicFile()
{
    if (!committed_)
        discard();
}

bool AtomicFile::open(QString* error)
{
    const QFileInfo info(target_);
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    const QString pattern = info.absoluteDir().filePath(QStringLiteral(".") + info.completeBaseName() +
                                                        QStringLiteral(".part-XXXXXX") + suffix);
    temp_ = std::make_unique<QTemporaryFile>(pattern);
    temp_->setAutoRemove(false);
    // QTemporaryFile creates its file with owner-only rights, so credentials
    // are never readable by others, not even for a moment.
    if (!temp_->open()) {
        set_error(error, temp_->errorString());
        temp_.reset();
        return false;
    }
    track_pending(temp_->fileName(), true);
    return true;
}

QString AtomicFile::temp_path() const
{
    return temp_ ? temp_->fileName() : QString();
}

QFile* AtomicFile::device()
{
    return temp_.get();
}

bool AtomicFile::commit(QString* error)
{
    if (!temp_) {
        set_error(error, QStringLiteral("no temporary file"));
        return false;
    }
    const QString temp = temp_->fileName();
    if (temp_->isOpen()) {
        if (!temp_->flush()) {
            set_error(error, temp_->errorString());
            discard();
            return false;
        }
#ifdef Q_OS_UNIX
        if (::fsync(temp_->handle()) != 0) {
            set_error(error, QString::fromLocal8Bit(std::strerror(errno)));
            discard();
            return false;
        }
#endif
        temp_->close();
    } else {
        // Another program wrote the temporary file; make its content durable too.
#ifdef Q_OS_UNIX
        const int fd = ::open(QFile::encodeName(temp).constData(), O_RDONLY);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
#endif
    }
    if (!apply_permissions(temp, target_, access_)) {
        set_error(error, QStringLiteral("cannot set permissions of %1").arg(temp));
        discard();
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(temp.toStdWString()),
                            std::filesystem::path(target_.toStdWString()), ec);
    if (ec) {
        set_error(error, QString::fromLocal8Bit(ec.message().c_str()));
        discard();
        return false;
    }
    committed_ = true;
    track_pending(temp, false);
    temp_.reset();
    return true;
}

void AtomicFile::discard()
{
    if (!temp_)
        return;
    const QString temp = temp_->fileName();
    temp_->close();
    temp_.reset();
    QFile::remove(temp);
    track_pending(temp, false);
}

bool write_file_atomically(const QString& path, const QByteArray& data, QString* error,
                           FileAccess access)
{
    AtomicFile file(path, access);
    if (!file.open(error))
        return false;
    if (file.device()->write(data) != data.size()) {
        set_error(error, file.device()->errorString());
        return false;
    }
    return file.commit(error);
}

bool rename_no_replace(const QString& from, const QString& to, QString* error)
{
#if defined(Q_OS_LINUX)
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), 1 /*RENAME_NOREPLACE*/) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EXDEV) {
        set_error(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing
    // target, which keeps the no-overwrite promise.
    if (errno != EXDEV && ::link(a.constData(), b.constData()) == 0) {
        ::unlink(a.constData());
        return true;
    }
    if (errno != EPERM && errno != EXDEV && errno != ENOTSUP) {
        set_error(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
#elif defined(Q_OS_MACOS)
    if (::renamex_np(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), RENAME_EXCL) == 0)
        return true;
    if (errno != ENOTSUP) {
        set_error(error, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
#elif defined(Q_OS_WIN)
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_COPY_ALLOWED))
        return true;
    set_error(error, QStringLiteral("cannot move %1").arg(from));
    return false;
#endif
    // QFile::rename never replaces an existing target (it may copy across
    // devices, removing the source only after a complete copy).
    if (QFileInfo::exists(to)) {
        set_error(error, QStringLiteral("target exists: %1").arg(to));
        return false;
    }
    QFile f(from);
    if (!f.rename(to)) {
        set_error(error, f.errorString());
        return false;
    }
    return true;
}

}  // namespace selvane
