#include "core/file_move.h"

#include "core/atomic_file.h"
#include "core/file_meta.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace selvane {

namespace {

void set_error(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Something at the path, a dangling link included.
bool occupied(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

#ifdef Q_OS_UNIX
// Whether `path` and the folder `folder` lie on different file systems, so a
// rename between them fails. Unknown (false) when either cannot be examined;
// the rename then says why.
bool on_other_device(const QString& path, const QString& folder)
{
    struct stat a {
    }, b{};
    if (::stat(QFile::encodeName(path).constData(), &a) != 0 || ::stat(QFile::encodeName(folder).constData(), &b) != 0)
        return false;
    return a.st_dev != b.st_dev;
}

void sync_folder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

// The path a failed rename is named by: the source's when its folder takes
// no change (read-only, immutable, or on a read-only mount), since that is
// what the user has to fix; the target's otherwise.
QString refusing_path(const QString& from, const QString& to, int code)
{
#ifdef Q_OS_UNIX
    // access() also answers for root, who may write anywhere except into an
    // immutable folder or onto a read-only mount.
    if ((code == EACCES || code == EPERM || code == EROFS) &&
        ::access(QFile::encodeName(QFileInfo(from).absolutePath()).constData(), W_OK) != 0)
        return from;
#else
    Q_UNUSED(code);
    Q_UNUSED(from);
#endif
    return to;
}

// A hidden name beside `target` for a complete file on its way there, made
// from the temporary-name pattern but outside the partial files' shape: a
// program killed halfway leaves the user's file under this name, and no
// later run's clean-up may take it for a leftover.
QString transit_name(const QString& target)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString pattern = temp_name_pattern(QFileInfo(target).fileName());
    const qsizetype at = pattern.lastIndexOf(QStringLiteral("XXXXXX"));
    for (qsizetype i = at; i < at + 6; ++i)
        pattern[i] = QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))]);
    return complete_copy_name(QDir(QFileInfo(target).absolutePath()).filePath(pattern));
}

// track.mp3 to Track.mp3 where the file system ignores case: the new name
// already names the file, so a rename that must not replace refuses it, and
// some systems would take a plain rename for a no-op. Two renames within the
// folder instead, through a hidden name; when the second fails the file gets
// its old name back.
bool rename_letter_case(const QString& from, const QString& to, QString* error)
{
    QString why;
    int code = EEXIST;
    QString transit;
    for (int attempt = 0; attempt < 16 && code == EEXIST; ++attempt) {
        const QString candidate = transit_name(to);
        if (rename_no_replace(from, candidate, &why, &code)) {
            transit = candidate;
            break;
        }
    }
    if (transit.isEmpty()) {
        set_error(error, file_error(refusing_path(from, to, code), why));
        return false;
    }
    if (rename_no_replace(transit, to, &why)) {
#ifdef Q_OS_UNIX
        sync_folder(QFileInfo(to).absolutePath());
#endif
        return true;
    }
    if (rename_no_replace(transit, from)) {
        set_error(error, file_error(to, why));
        return false;
    }
    // Neither name could be given back: say where the file is.
    set_error(error, file_error(to, why) + QStringLiteral("; the file is now %1").arg(QDir::toNativeSeparators(transit)));
    return false;
}

// The temporary copy beside the target, removed unless handed over.
class PartialCopy {
public:
    explicit PartialCopy(const QString& target)
        : file_(QDir(QFileInfo(target).absolutePath()).filePath(temp_name_pattern(QFileInfo(target).fileName())))
    {
        file_.setAutoRemove(false);
    }
    ~PartialCopy()
    {
        if (!open_)
            return;
        file_.close();
        QFile::remove(file_.fileName());
        forget_pending_temp_file(file_.fileName());
    }
    bool open()
    {
        open_ = file_.open();
        if (open_)
            note_pending_temp_file(file_.fileName());
        return open_;
    }
    QTemporaryFile& file() { return file_; }
    // The copy now has its final name; nothing to clean up.
    void handed_over()
    {
        forget_pending_temp_file(file_.fileName());
        open_ = false;
    }

private:
    QTemporaryFile file_;
    bool open_ = false;
};

// Content, size check, identity and timestamps into the open temporary file.
bool fill_copy(QFile& source, QFile& copy, const QString& to, QString* error)
{
    const qint64 expected = source.size();
    constexpr qint64 block = qint64(1) << 20;
    qint64 copied = 0;
    while (true) {
        const QByteArray data = source.read(block);
        if (data.isEmpty()) {
            if (source.error() != QFileDevice::NoError) {
                set_error(error, file_error(source.fileName(), source.errorString()));
                return false;
            }
            break;
        }
        if (!write_fully(copy, data.constData(), data.size())) {
            set_error(error, file_error(to, copy.errorString()));
            return false;
        }
        copied += data.size();
    }
    if (!copy.flush()) {
        set_error(error, file_error(to, copy.errorString()));
        return false;
    }
#ifdef Q_OS_UNIX
    carry_file_identity(source.fileName(), copy.handle(), false);
#else
    copy.setPermissions(source.permissions());
#endif
    // Set after the last write, which would change them again.
    copy.setFileTime(source.fileTime(QFileDevice::FileAccessTime), QFileDevice::FileAccessTime);
    copy.setFileTime(source.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
#ifdef Q_OS_UNIX
    if (::fsync(copy.handle()) != 0) {
        set_error(error, file_error(to, errno));
        return false;
    }
#endif
    // A copy that came out shorter or longer than the source must never take
    // its place: the source would be removed next.
    if (copied != expected || copy.size() != expected) {
        set_error(error, file_error(to, QStringLiteral("copy has %1 of %2 bytes").arg(copy.size()).arg(expected)));
        return false;
    }
    return true;
}

} // namespace

bool copy_file_no_replace(const QString& from, const QString& to, QString* error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        set_error(error, file_error(from, source.errorString()));
        return false;
    }
    // Refused before copying anything; the final rename checks again.
    if (occupied(to)) {
        set_error(error, file_error(to, EEXIST));
        return false;
    }
    PartialCopy partial(to);
    errno = 0;
    if (!partial.open()) {
        const int code = errno;
        const QString folder = QFileInfo(to).absolutePath();
        set_error(error, code ? file_error(folder, code) : file_error(folder, partial.file().errorString()));
        return false;
    }
    if (!fill_copy(source, partial.file(), to, error))
        return false;
    partial.file().close();
    QString why;
    if (!rename_no_replace(partial.file().fileName(), to, &why)) {
        set_error(error, file_error(to, why));
        return false;
    }
    partial.handed_over();
#ifdef Q_OS_UNIX
    // The new name must be on the disk before a move removes the source.
    sync_folder(QFileInfo(to).absolutePath());
#endif
    return true;
}

bool move_by_copy(const QString& from, const QString& to, QString* error)
{
    if (!copy_file_no_replace(from, to, error))
        return false;
    QFile source(from);
    if (!source.remove()) {
        // Two copies would leave the user to find out which one counts.
        set_error(error, file_error(from, source.errorString()));
        QFile::remove(to);
        return false;
    }
    return true;
}

namespace {

AfterMove& after_move()
{
    static AfterMove hook;
    return hook;
}

bool move_without_hook(const QString& from, const QString& to, QString* error)
{
    if (!occupied(from)) {
        set_error(error, file_error(from, ENOENT));
        return false;
    }
    if (occupied(to)) {
        if (same_file_other_case(from, to))
            return rename_letter_case(from, to, error);
        set_error(error, file_error(to, EEXIST));
        return false;
    }
#ifdef Q_OS_UNIX
    if (on_other_device(from, QFileInfo(to).absolutePath()))
        return move_by_copy(from, to, error);
#endif
    QString why;
    int code = 0;
    if (rename_no_replace(from, to, &why, &code))
        return true;
    // Equal device numbers do not promise a rename: between two mounts of
    // one file system (a bind mount) it fails all the same.
    if (code == EXDEV)
        return move_by_copy(from, to, error);
    set_error(error, file_error(refusing_path(from, to, code), why));
    return false;
}

} // namespace

void set_after_move(AfterMove hook)
{
    after_move() = std::move(hook);
}

bool move_file_no_replace(const QString& from, const QString& to, QString* error)
{
    const AfterMove& hook = after_move();
    const std::optional<FileStamp> before = hook ? file_stamp(from) : std::nullopt;
    const bool moved = move_without_hook(from, to, error);
    if (moved && hook)
        hook(from, to, before);
    return moved;
}

bool same_file(const QString& a, const QString& b)
{
#ifdef Q_OS_UNIX
    struct stat x {
    }, y{};
    if (::stat(QFile::encodeName(a).constData(), &x) != 0 || ::stat(QFile::encodeName(b).constData(), &y) != 0)
        return false;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
#else
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#endif
}

bool same_file_other_case(const QString& from, const QString& to)
{
    const QFileInfo a(from);
    const QFileInfo b(to);
    const QString old_name = a.fileName();
    const QString new_name = b.fileName();
    if (a.absolutePath() != b.absolutePath() || old_name == new_name ||
        old_name.compare(new_name, Qt::CaseInsensitive) != 0 || !b.exists())
        return false;
    if (same_file(from, to))
        return true;
    // Some drivers (FUSE ones among them) number a file anew for each
    // spelling it is looked up by. The folder tells instead: the new
    // spelling reaches a file although no entry is spelled so, and the old
    // name's entry is the only one equal to it but for case.
    const QStringList names =
        QDir(a.absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const auto equal_but_case = [&](const QString& name) { return name.compare(new_name, Qt::CaseInsensitive) == 0; };
    return names.contains(old_name) && !names.contains(new_name) &&
           std::count_if(names.cbegin(), names.cend(), equal_but_case) == 1;
}

} // namespace selvane
