#include "core/file_access.h"

#include "core/file_meta.h"
#include "core/region_journal.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace selvane {

namespace {

#ifdef Q_OS_UNIX
// Whether this process may give a file it makes the owner and group `st`
// names: root may, anyone else only their own user and one of their groups.
bool can_carry_owner(const struct stat& st)
{
    const uid_t me = ::geteuid();
    if (me == 0)
        return true;
    if (st.st_uid != me)
        return false;
    if (st.st_gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(std::size_t(std::max(count, 0)));
    const int got = count > 0 ? ::getgroups(count, groups.data()) : 0;
    for (int i = 0; i < got; ++i) {
        if (groups[std::size_t(i)] == st.st_gid)
            return true;
    }
    return false;
}
#endif

} // namespace

std::optional<WritePlan> plan_write(const QString& path, QString* error)
{
    const auto fail = [&](const QString& where, int code) {
        if (error)
            *error = file_error(where, code);
        return std::nullopt;
    };
    const auto resolved = resolve_links(path);
    if (!resolved)
        return fail(path, ELOOP);
    WritePlan plan;
    plan.real = *resolved;
    const QString folder = QFileInfo(plan.real).absolutePath();
#ifdef Q_OS_UNIX
    const QByteArray local = QFile::encodeName(plan.real);
    struct stat st {};
    if (::stat(local.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return fail(plan.real, EISDIR);
        // A file whose every write bit is cleared was protected on purpose;
        // it is refused even where the system would let this process (root)
        // write it.
        if ((st.st_mode & 0222) == 0)
            return fail(plan.real, EACCES);
        if (::access(local.constData(), W_OK) != 0)
            return fail(plan.real, errno);
        plan.exists = true;
        plan.identity = {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
        plan.links = unsigned(st.st_nlink);
        plan.rename_keeps_owner = can_carry_owner(st);
    } else if (errno != ENOENT) {
        return fail(plan.real, errno);
    }
    // Root passes this test for any folder of a writable file system that is
    // not immutable, and indeed may make files there.
    plan.folder_takes_files = ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
#else
    const QFileInfo info(plan.real);
    if (info.exists()) {
        if (!info.isFile())
            return fail(plan.real, EISDIR);
        if (!info.isWritable())
            return fail(plan.real, EACCES);
        plan.exists = true;
        if (const auto id = file_identity(plan.real))
            plan.identity = *id;
    }
    plan.folder_takes_files = QFileInfo(folder).isWritable();
#endif
    return plan;
}

QString journal_home(bool make)
{
    const QString home = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                             .filePath(QStringLiteral("selvane/journals"));
    if (make)
        QDir().mkpath(home);
    return home;
}

bool open_for_reading(QFile& file, QIODevice::OpenMode extra)
{
    recover_interrupted_write(file.fileName());
    return file.open(QIODevice::ReadOnly | extra);
}

int open_fd_for_reading(const QString& path)
{
    recover_interrupted_write(path);
#ifdef Q_OS_UNIX
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
#else
    errno = ENOSYS;
    return -1;
#endif
}

const QString& ready_for_reading(const QString& path)
{
    recover_interrupted_write(path);
    return path;
}

} // namespace selvane
