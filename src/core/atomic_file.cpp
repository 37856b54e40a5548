#include "core/atomic_file.h"

#include "core/file_access.h"
#include "core/file_meta.h"
#include "core/region_journal.h"
#include "i18n/catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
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

#ifndef Q_OS_UNIX
bool apply_permissions(const QString& temp, const QString& target, FileAccess access)
{
    if (access == FileAccess::OwnerOnly)
        return QFile::setPermissions(temp, owner_only());
    if (QFileInfo::exists(target))
        return QFile::setPermissions(temp, QFile::permissions(target));
    return true;
}
#endif

std::mutex g_pending_mutex;
bool g_closing = false; // guarded by g_pending_mutex
// In-place rewrites under way, guarded by g_pending_mutex. A program that
// ends waits for them: cut short, the file would be neither the old nor the
// new version, and its complete copy is what they read from.
int g_in_place = 0;
std::condition_variable g_in_place_done;
// How long an ending program waits for them; a rewrite of a large WAV file in
// place takes seconds.
constexpr auto IN_PLACE_WAIT = std::chrono::minutes(2);

std::set<QString>& pending_temps()
{
    static std::set<QString> paths;
    return paths;
}

void track_pending(const QString& path, bool pending)
{
    std::lock_guard lock(g_pending_mutex);
    if (pending && g_closing)
        QFile::remove(path); // made while the program was ending: nobody will commit it
    else if (pending)
        pending_temps().insert(path);
    else
        pending_temps().erase(path);
}

bool closing()
{
    std::lock_guard lock(g_pending_mutex);
    return g_closing;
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

std::optional<InPlacePhase> InPlacePhase::begin(const QString& copy)
{
    std::lock_guard lock(g_pending_mutex);
    if (g_closing)
        return std::nullopt;
    ++g_in_place;
    pending_temps().erase(copy);
    return InPlacePhase();
}

InPlacePhase::~InPlacePhase()
{
    if (!active_)
        return;
    std::lock_guard lock(g_pending_mutex);
    --g_in_place;
    g_in_place_done.notify_all();
}

void stop_file_writes(const std::function<void()>& silence_writers)
{
    {
        std::lock_guard lock(g_pending_mutex);
        g_closing = true;
    }
    if (silence_writers)
        silence_writers();
    remove_pending_temp_files();
    std::unique_lock lock(g_pending_mutex);
    g_in_place_done.wait_for(lock, IN_PLACE_WAIT, [] { return g_in_place == 0; });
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

namespace {

// Each folder is cleaned once per run, before the first temporary file is
// made there.
void clean_folder_once(const QString& folder)
{
    static std::mutex mutex;
    static std::set<QString> cleaned;
    const QString key = QDir(folder).absolutePath();
    {
        std::lock_guard lock(mutex);
        if (!cleaned.insert(key).second)
            return;
    }
    remove_abandoned_partials(key);
}

} // namespace

void remove_abandoned_partials(const QString& folder)
{
#ifdef Q_OS_UNIX
    const QStringList names =
        QDir(folder).entryList({QStringLiteral(".*.part-*")}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!is_partial_output_name(name))
            continue;
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A writer that is alive holds its temporary file locked.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
#else
    // Without a lock that tells a live writer's file from a dead one's, no
    // partial file is removed here.
    (void)folder;
#endif
}

bool AtomicFile::open_temp(const QString& folder, QString* error)
{
    clean_folder_once(folder);
    temp_ = std::make_unique<QTemporaryFile>(QDir(folder).filePath(temp_name_pattern(QFileInfo(real_target_).fileName())));
    temp_->setAutoRemove(false);
    // QTemporaryFile creates its file with owner-only rights, so credentials
    // are never readable by others, not even for a moment.
    errno = 0;
    if (!temp_->open()) {
        const int code = errno;
        set_error(error, code ? file_error(folder, code) : file_error(folder, temp_->errorString()));
        temp_.reset();
        return false;
    }
#ifdef Q_OS_UNIX
    // Held while this process writes the file (and by the descriptor it
    // hands to a tool); a later run takes a file nobody holds as left behind.
    ::flock(temp_->handle(), LOCK_EX | LOCK_NB);
#endif
    track_pending(temp_->fileName(), true);
    return true;
}

bool AtomicFile::open(QString* error)
{
    if (closing()) {
        set_error(error, file_error(target_, ECANCELED));
        return false;
    }
    const auto plan = plan_write(target_, error);
    if (!plan)
        return false;
    real_target_ = plan->real;
    in_place_ = plan->in_place();
    journal_beside_ = plan->journal_beside();
    const QString folder = QFileInfo(real_target_).absolutePath();
    if (plan->folder_takes_files && open_temp(folder, error))
        return true;
    if (!plan->exists)
        return plan->folder_takes_files ? false : open_temp(folder, error);
    // The folder takes no new file, but the file itself may be written: the
    // complete copy waits in the journal home, which outlasts a restart that
    // may be needed to finish the rewrite from it.
    if (!open_temp(journal_home(true), error))
        return false;
    in_place_ = true;
    journal_beside_ = false;
    if (error)
        error->clear();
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

bool AtomicFile::sync_temp(QString* error)
{
    const QString temp = temp_->fileName();
    if (temp_->isOpen() && !temp_->flush()) {
        set_error(error, file_error(real_target_, temp_->errorString()));
        return false;
    }
#ifdef Q_OS_UNIX
    // The temporary file stays open until it is committed or discarded: its
    // lock tells another run's clean-up that it is still being written. Its
    // descriptor syncs what another program (ffmpeg) wrote into it too.
    const bool own_descriptor = !temp_->isOpen();
    const int fd = own_descriptor ? ::open(QFile::encodeName(temp).constData(), O_RDONLY | O_CLOEXEC)
                                  : temp_->handle();
    const auto close_own = [&] {
        if (own_descriptor && fd >= 0)
            ::close(fd);
    };
    if (fd < 0 || ::fsync(fd) != 0) {
        set_error(error, file_error(real_target_, errno));
        close_own();
        return false;
    }
    if (!in_place_) {
        if (QFileInfo::exists(real_target_))
            carry_file_identity(real_target_, fd, access_ == FileAccess::OwnerOnly);
        else
            ::fchmod(fd, access_ == FileAccess::OwnerOnly ? 0600 : (0666 & ~current_umask()));
    }
    close_own();
#else
    // A file open here cannot be renamed.
    temp_->close();
    if (!in_place_ && !apply_permissions(temp, real_target_, access_)) {
        set_error(error, file_error(real_target_, QStringLiteral("cannot set permissions")));
        return false;
    }
#endif
    return true;
}

bool AtomicFile::replace_by_rename(QString* error)
{
    const QString temp = temp_->fileName();
#ifdef Q_OS_WIN
    if (!MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(temp).utf16()),
                     reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(real_target_).utf16()),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        set_error(error, file_error(real_target_, QStringLiteral("cannot replace the file")));
        return false;
    }
#else
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(real_target_).constData()) != 0) {
        set_error(error, file_error(real_target_, errno));
        return false;
    }
    // The rename itself must survive a power cut too.
    const int dir = ::open(QFile::encodeName(QFileInfo(real_target_).absolutePath()).constData(),
                           O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
#endif
    return true;
}

bool AtomicFile::rewrite_in_place(QString* error)
{
    const QString temp = temp_->fileName();
    // From here on an ending program waits for this rewrite and leaves its
    // copy alone; the copy goes only once the file is whole.
    const std::optional<InPlacePhase> phase = InPlacePhase::begin(temp);
    if (!phase) {
        set_error(error, file_error(real_target_, ECANCELED));
        return false;
    }
    QString copy;
    QString reason;
    if (rewrite_from_copy_journaled(real_target_, temp, journal_beside_, &copy, &reason)) {
#ifdef Q_OS_UNIX
        if (access_ == FileAccess::OwnerOnly)
            ::chmod(QFile::encodeName(real_target_).constData(), 0600);
#endif
        forget_pending_temp_file(temp);
        temp_.reset();
        return true;
    }
    if (copy.isEmpty()) {
        // The file was not touched: the copy is an ordinary temporary file.
        set_error(error, reason);
        return false;
    }
    // The new content is complete and synced in the copy, and the journal
    // names it: the next open finishes the rewrite. Say where it is all the
    // same, since the file itself may now be damaged.
    set_error(error, reason + _(QStringLiteral("log_full_copy_kept"),
                                {{QStringLiteral("path"), QDir::toNativeSeparators(copy)}}));
    forget_pending_temp_file(temp);
    temp_.reset();
    committed_ = true;
    return false;
}

bool AtomicFile::commit(QString* error)
{
    if (!temp_) {
        set_error(error, file_error(target_, QStringLiteral("no temporary file")));
        return false;
    }
    if (closing()) {
        set_error(error, file_error(real_target_, ECANCELED));
        discard();
        return false;
    }
    if (!sync_temp(error)) {
        discard();
        return false;
    }
    const QString temp = temp_->fileName();
    if (expected_ && file_identity(real_target_) != expected_) {
        set_error(error, file_error(real_target_, CHANGED_WHILE_WRITTEN));
        discard();
        return false;
    }
    if (still_as_read_) {
        QFile now(real_target_);
        if (!now.open(QIODevice::ReadOnly) || !still_as_read_(now)) {
            set_error(error, file_error(real_target_, changed_meanwhile_text()));
            discard();
            return false;
        }
    }
    if (in_place_) {
        if (!rewrite_in_place(error)) {
            if (temp_)
                discard();
            return false;
        }
    } else if (!replace_by_rename(error)) {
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

bool write_fully(QIODevice& out, const char* data, qint64 size)
{
    // A file system that fills up takes part of a write without an error;
    // only the next write fails, with the reason.
    while (size > 0) {
        const qint64 written = out.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

bool write_file_atomically(const QString& path, const QByteArray& data, QString* error,
                           FileAccess access)
{
    AtomicFile file(path, access);
    if (!file.open(error))
        return false;
    if (!write_fully(*file.device(), data.constData(), data.size()) || !file.device()->flush()) {
        set_error(error, file_error(file.real_target(), file.device()->errorString()));
        return false;
    }
    return file.commit(error);
}

bool rename_no_replace(const QString& from, const QString& to, QString* error, int* code)
{
    const auto fail = [&](int errno_value, const QString& text) {
        set_error(error, text);
        if (code)
            *code = errno_value;
        return false;
    };
#if defined(Q_OS_LINUX)
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), 1 /*RENAME_NOREPLACE*/) == 0)
        return true;
    // Another file system, or another mount of the same one (a bind mount):
    // no rename can go there, and QFile::rename would copy without syncing
    // and over a target that appeared meanwhile. The caller decides.
    if (errno == EXDEV)
        return fail(EXDEV, system_reason(EXDEV));
    if (errno != EINVAL && errno != ENOSYS)
        return fail(errno, system_reason(errno));
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing
    // target, which keeps the no-overwrite promise.
    if (::link(a.constData(), b.constData()) == 0) {
        ::unlink(a.constData());
        return true;
    }
    if (errno != EPERM && errno != EXDEV && errno != ENOTSUP)
        return fail(errno, system_reason(errno));
#elif defined(Q_OS_MACOS)
    if (::renamex_np(QFile::encodeName(from).constData(), QFile::encodeName(to).constData(), RENAME_EXCL) == 0)
        return true;
    if (errno != ENOTSUP)
        return fail(errno, system_reason(errno));
#elif defined(Q_OS_WIN)
    if (MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_COPY_ALLOWED))
        return true;
    return fail(0, QStringLiteral("cannot move %1").arg(from));
#endif
    // QFile::rename never replaces an existing target (it may copy across
    // devices, removing the source only after a complete copy).
    if (QFileInfo::exists(to))
        return fail(EEXIST, QStringLiteral("target exists: %1").arg(to));
    QFile f(from);
    if (!f.rename(to))
        return fail(0, f.errorString());
    return true;
}

}  // namespace selvane
