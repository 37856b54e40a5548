#pragma once
// File systems that behave as users' drives do, for the tests of moves and
// renames: a bind mount (one file system, two mounts, so a rename between
// them fails with EXDEV), a small exFAT drive (names that ignore letter case)
// and a folder that refuses changes even to root. Each needs root and a
// system that allows it; when something is missing, the object says what, for
// GTEST_SKIP(). Whatever was set up is undone when the object goes, also when
// the test failed.

#include <QString>

namespace selvane::test {

// `source` shown at `target` (both folders) by a bind mount, as
// `mount --bind source target` does.
class BindMount {
public:
    BindMount(const QString& source, const QString& target);
    ~BindMount();
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;

    bool mounted() const { return mounted_; }
    const QString& skip_reason() const { return skip_reason_; }

private:
    QString target_;
    QString skip_reason_;
    bool mounted_ = false;
};

// An exFAT file system of `mib` MiB, made by mkfs.exfat in an image file and
// mounted on a fresh folder through a loop device: by the kernel's driver
// where it has one, else by exfat-fuse. Unmounted, its loop device detached
// and the image removed when the object goes.
class ExfatDisk {
public:
    explicit ExfatDisk(int mib = 8);
    ~ExfatDisk();
    ExfatDisk(const ExfatDisk&) = delete;
    ExfatDisk& operator=(const ExfatDisk&) = delete;

    bool mounted() const { return mounted_; }
    const QString& path() const { return path_; }
    const QString& skip_reason() const { return skip_reason_; }

private:
    QString image_;
    QString path_;
    QString skip_reason_;
    bool mounted_ = false;
};

// A folder in which no entry can be added, removed or renamed while the
// object lives. Root ignores permission bits, so for root the folder is made
// immutable (FS_IMMUTABLE_FL, what `chattr +i` sets), which binds root too;
// any other user gets mode 0555. Restored when the object goes.
class LockedFolder {
public:
    explicit LockedFolder(const QString& folder);
    ~LockedFolder();
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    bool locked() const { return locked_; }
    const QString& skip_reason() const { return skip_reason_; }

private:
    QString folder_;
    QString skip_reason_;
    bool locked_ = false;
    bool immutable_ = false;
};

} // namespace selvane::test
