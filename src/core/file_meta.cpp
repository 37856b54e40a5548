#include "core/file_meta.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
#include <sys/xattr.h>
#endif

namespace selvane {

namespace {

constexpr qsizetype NAME_MAX_BYTES = 255;

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

#if defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
ssize_t list_attributes(const QByteArray& path, char* buffer, size_t size)
{
#ifdef Q_OS_MACOS
    return ::listxattr(path.constData(), buffer, size, 0);
#else
    return ::listxattr(path.constData(), buffer, size);
#endif
}

ssize_t get_attribute(const QByteArray& path, const char* name, void* buffer, size_t size)
{
#ifdef Q_OS_MACOS
    return ::getxattr(path.constData(), name, buffer, size, 0, 0);
#else
    return ::getxattr(path.constData(), name, buffer, size);
#endif
}

int set_attribute(int fd, const char* name, const void* value, size_t size)
{
#ifdef Q_OS_MACOS
    return ::fsetxattr(fd, name, value, size, 0, 0);
#else
    return ::fsetxattr(fd, name, value, size, 0);
#endif
}

// Finder tags, quarantine marks, user.* data: whatever the system lets us
// copy. An attribute that cannot be set (e.g. security labels without the
// right) is skipped rather than failing the save.
void carry_attributes(const QByteArray& from, int fd)
{
    const ssize_t list_size = list_attributes(from, nullptr, 0);
    if (list_size <= 0)
        return;
    std::vector<char> names(static_cast<size_t>(list_size));
    const ssize_t got = list_attributes(from, names.data(), names.size());
    if (got <= 0)
        return;
    for (size_t at = 0; at < static_cast<size_t>(got);) {
        const char* name = names.data() + at;
        at += std::strlen(name) + 1;
        const ssize_t value_size = get_attribute(from, name, nullptr, 0);
        if (value_size < 0)
            continue;
        std::vector<char> value(static_cast<size_t>(value_size));
        const ssize_t read = get_attribute(from, name, value.data(), value.size());
        if (read >= 0)
            set_attribute(fd, name, value.data(), static_cast<size_t>(read));
    }
}
#endif

} // namespace

QString system_reason(int errno_value)
{
    // Safe from any thread, unlike strerror.
    return QString::fromStdString(std::generic_category().message(errno_value));
}

QString file_error(const QString& path, const QString& reason)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

QString file_error(const QString& path, int errno_value)
{
    return file_error(path, system_reason(errno_value));
}

std::optional<QString> resolve_links(const QString& path)
{
    QString current = QFileInfo(path).absoluteFilePath();
    // The system's own limit on links followed in one look-up.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            return QDir::cleanPath(current);
        if (info.exists()) {
            const QString canonical = info.canonicalFilePath();
            if (!canonical.isEmpty())
                return canonical;
        }
        // A dangling link: follow it by hand to the name it gives.
        current = info.symLinkTarget();
        if (current.isEmpty())
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ExistingFile> existing_file(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(native(path).constData(), &st) != 0)
        return std::nullopt;
    ExistingFile file;
    file.regular = S_ISREG(st.st_mode);
    file.links = static_cast<unsigned>(st.st_nlink);
    // A file whose every write bit is cleared was protected on purpose; it is
    // refused even where the system would let this process (root) write it.
    file.writable = (st.st_mode & 0222) != 0 && ::access(native(path).constData(), W_OK) == 0;
    return file;
#else
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    ExistingFile file;
    file.regular = info.isFile();
    file.writable = info.isWritable();
    return file;
#endif
}

void carry_file_identity(const QString& from, int fd, bool owner_only)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(native(from).constData(), &st) != 0) {
        if (owner_only)
            ::fchmod(fd, 0600);
        return;
    }
#if defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
    carry_attributes(native(from), fd);
#endif
    // Owner first: changing it may clear set-id bits that the mode restores.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Neither may be carried: the new file keeps this process's owner.
    }
    ::fchmod(fd, owner_only ? 0600 : (st.st_mode & 07777));
#else
    Q_UNUSED(from);
    Q_UNUSED(fd);
    Q_UNUSED(owner_only);
#endif
}

QString temp_name_pattern(const QString& file_name)
{
    const QFileInfo info(file_name);
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    QString base = info.completeBaseName();
    const auto pattern = [&] { return QStringLiteral(".") + base + QStringLiteral(".part-XXXXXX") + suffix; };
    while (!base.isEmpty() && native(pattern()).size() > NAME_MAX_BYTES) {
        base.chop(1);
        // Never leave half of a surrogate pair behind.
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return pattern();
}

QString complete_copy_name(const QString& partial_name)
{
    QString name = partial_name;
    if (const qsizetype at = name.lastIndexOf(QStringLiteral(".part-")); at >= 0)
        name.replace(at, 6, QStringLiteral(".copy-"));
    return name;
}

bool is_partial_output_name(const QString& file_name)
{
    static const QRegularExpression shape(QStringLiteral(R"(^\..*\.part-[A-Za-z0-9]{6}(\.[^.]*)?$)"));
    // Asked for every name of a folder: most are told apart by their first
    // character without the expression.
    return file_name.startsWith(QLatin1Char('.')) && shape.match(file_name).hasMatch();
}

bool is_work_file_name(QStringView file_name)
{
    if (!file_name.startsWith(QLatin1Char('.')))
        return false;
    static const QRegularExpression shape(QStringLiteral(R"(^\..*\.(part|copy)-[A-Za-z0-9]{6}(\.[^.]*)?$|^\..+\.journal$)"));
    return shape.match(file_name.toString()).hasMatch();
}

} // namespace selvane
