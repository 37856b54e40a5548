#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

class QTemporaryFile;

namespace selvane {

// Permissions of the file that a commit puts in place.
enum class FileAccess {
    // An existing target keeps its permissions; a new one gets the usual
    // 0666 minus the umask.
    KeepOrDefault,
    // Readable and writable by the owner alone, for credentials. The temporary
    // file already has these rights when its first byte is written, and an
    // existing wider target is tightened.
    OwnerOnly,
};

// Writes a user's file without ever leaving it half-written: the content goes
// to a temporary file in the target's folder (same file system, so the final
// rename is atomic), is flushed to disk, and replaces the target in one
// rename. Until commit() succeeds the target is untouched; a destroyed,
// uncommitted AtomicFile removes its temporary file.
class AtomicFile {
public:
    explicit AtomicFile(QString target, FileAccess access = FileAccess::KeepOrDefault);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file. Its name is hidden, in the target's folder,
    // and ends with the target's suffix, so an external encoder that picks its
    // format from the extension can write to it.
    bool open(QString* error = nullptr);

    QString temp_path() const;
    // The open temporary file, for writing in-process.
    QFile* device();

    // Flushes, syncs, applies the permissions and renames over the target.
    bool commit(QString* error = nullptr);
    // Removes the temporary file; the target stays as it was.
    void discard();

private:
    QString target_;
    FileAccess access_;
    std::unique_ptr<QTemporaryFile> temp_;
    bool committed_ = false;
};

// Removes the temporary files of every AtomicFile not yet committed or
// discarded, for a program that ends while workers are still writing (the
// window closed mid-job): the targets stay as they were, and no hidden
// partial file is left behind.
void remove_pending_temp_files();

// Other temporary files that remove_pending_temp_files should take along
// while they exist (spools of decoded samples).
void note_pending_temp_file(const QString& path);
void forget_pending_temp_file(const QString& path);

// One-shot form of AtomicFile for content held in memory.
bool write_file_atomically(const QString& path, const QByteArray& data, QString* error = nullptr,
                           FileAccess access = FileAccess::KeepOrDefault);

// Renames or moves a file, failing instead of replacing an existing target.
bool rename_no_replace(const QString& from, const QString& to, QString* error = nullptr);

}  // namespace selvane
