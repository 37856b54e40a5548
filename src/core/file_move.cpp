#include "core/file_move.h"

#include "core/atomic_file.h"
#include "core/file_meta.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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

bool move_file_no_replace(const QString& from, const QString& to, QString* error)
{
    if (!occupied(from)) {
        set_error(error, file_error(from, ENOENT));
        return false;
    }
    if (occupied(to)) {
        set_error(error, file_error(to, EEXIST));
        return false;
    }
#ifdef Q_OS_UNIX
    if (on_other_device(from, QFileInfo(to).absolutePath()))
        return move_by_copy(from, to, error);
#endif
    QString why;
    if (!rename_no_replace(from, to, &why)) {
        set_error(error, file_error(to, why));
        return false;
    }
    return true;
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

} // namespace selvane
