#include "support/mount_fixtures.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace selvane::test {

namespace {

QString errno_text()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString find_tool(const QString& name)
{
    // The administration tools live in sbin, which a user's PATH may lack.
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

// Runs a tool and gives its exit status, or -1 when it could not run; its
// standard error goes to `err`.
int run_tool(const QString& program, const QStringList& args, QString* err = nullptr, QString* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(60000)) {
        if (err)
            *err = p.errorString();
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (err)
        *err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (out)
        *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

#ifdef Q_OS_LINUX
// Sets or clears the flag that `chattr +i` sets; errno tells why it failed.
bool set_immutable(const QString& folder, bool on)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    const int code = errno;
    ::close(fd);
    errno = code;
    return done;
}
#endif

} // namespace

BindMount::BindMount(const QString& source, const QString& target) : target_(target)
{
#ifdef Q_OS_LINUX
    if (::geteuid() != 0) {
        skip_reason_ = QStringLiteral("a bind mount needs root");
        return;
    }
    if (::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND,
                nullptr) == 0)
        mounted_ = true;
    else
        skip_reason_ = QStringLiteral("cannot bind-mount %1 on %2 (%3)").arg(source, target, errno_text());
#else
    Q_UNUSED(source);
    skip_reason_ = QStringLiteral("bind mounts are Linux only");
#endif
}

BindMount::~BindMount()
{
#ifdef Q_OS_LINUX
    if (mounted_)
        ::umount2(QFile::encodeName(target_).constData(), MNT_DETACH);
#endif
}

ExfatDisk::ExfatDisk(int mib)
{
#ifdef Q_OS_LINUX
    if (::geteuid() != 0) {
        skip_reason_ = QStringLiteral("mounting an exFAT image needs root");
        return;
    }
    const QString mkfs = find_tool(QStringLiteral("mkfs.exfat"));
    const QString mount = find_tool(QStringLiteral("mount"));
    if (mkfs.isEmpty() || mount.isEmpty()) {
        skip_reason_ = mkfs.isEmpty() ? QStringLiteral("mkfs.exfat is missing (package exfatprogs)")
                                      : QStringLiteral("the mount program is missing");
        return;
    }
    const QString dir = make_temp_dir(QStringLiteral("exfat"));
    image_ = QDir(dir).filePath(QStringLiteral("drive.img"));
    path_ = QDir(dir).filePath(QStringLiteral("USB Stick"));
    QDir().mkpath(path_);
    QFile image(image_);
    if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(mib) << 20)) {
        skip_reason_ = QStringLiteral("cannot make the image %1: %2").arg(image_, image.errorString());
        return;
    }
    image.close();
    QString err;
    if (run_tool(mkfs, {image_}, &err) != 0) {
        skip_reason_ = QStringLiteral("mkfs.exfat failed: %1").arg(err);
        return;
    }
    // The kernel's driver first; a kernel without one may still have the
    // FUSE driver, which mount reaches as the type exfat-fuse.
    QString fuse_err;
    if (run_tool(mount, {QStringLiteral("-o"), QStringLiteral("loop"), image_, path_}, &err) == 0 ||
        run_tool(mount, {QStringLiteral("-t"), QStringLiteral("exfat-fuse"), QStringLiteral("-o"), QStringLiteral("loop"),
                         image_, path_},
                 &fuse_err) == 0)
        mounted_ = true;
    else
        skip_reason_ = QStringLiteral("cannot mount an exFAT image (%1; through exfat-fuse: %2)").arg(err, fuse_err);
#else
    Q_UNUSED(mib);
    skip_reason_ = QStringLiteral("the exFAT image is mounted on Linux only");
#endif
}

ExfatDisk::~ExfatDisk()
{
#ifdef Q_OS_LINUX
    if (mounted_ && ::umount2(QFile::encodeName(path_).constData(), 0) != 0)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    // A loop mount frees its device when it is unmounted; one still bound to
    // the image (a FUSE driver slow to let go) is detached here.
    if (!image_.isEmpty()) {
        const QString losetup = find_tool(QStringLiteral("losetup"));
        QString devices;
        if (!losetup.isEmpty() && run_tool(losetup, {QStringLiteral("-j"), image_}, nullptr, &devices) == 0)
            for (const QString& line : devices.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                run_tool(losetup, {QStringLiteral("-d"), line.section(QLatin1Char(':'), 0, 0)});
        QFile::remove(image_);
    }
#endif
}

LockedFolder::LockedFolder(const QString& folder) : folder_(folder)
{
#ifdef Q_OS_LINUX
    if (::geteuid() != 0) {
        locked_ = ::chmod(QFile::encodeName(folder).constData(), 0555) == 0;
        if (!locked_)
            skip_reason_ = QStringLiteral("cannot make %1 read-only (%2)").arg(folder, errno_text());
        return;
    }
    locked_ = immutable_ = set_immutable(folder, true);
    if (!locked_)
        skip_reason_ = QStringLiteral("cannot make %1 immutable, which root needs to be refused a change (%2)")
                           .arg(folder, errno_text());
#else
    skip_reason_ = QStringLiteral("the locked folder is made on Linux only");
#endif
}

LockedFolder::~LockedFolder()
{
#ifdef Q_OS_LINUX
    if (immutable_)
        set_immutable(folder_, false);
    else if (locked_)
        ::chmod(QFile::encodeName(folder_).constData(), 0755);
#endif
}

} // namespace selvane::test
