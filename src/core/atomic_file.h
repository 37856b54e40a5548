#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include "core/file_lock.h"

#include <functional>
#include <memory>
#include <optional>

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
//
// The file is replaced, not the path: a symbolic link is followed and the
// file it names is rewritten (the link stays a link), and the new file gets
// the old one's owner, group, mode and extended attributes. Two cases cannot
// be served by a rename (file_access's plan_write decides): a file with
// several hard links (a rename would part it from its other names), a file
// in a folder where no temporary file can be made, and a file whose owner
// this process cannot give a new file. Such a file is rewritten in place
// from a complete, synced copy of the new content under a journal
// (region_journal), so a crash is mended at the next open; the copy is
// removed once the file is whole. A file without write permission is
// refused, never replaced.
//
// Every failure text names the path and the system's reason.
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
    // The file that commit() replaces: the target with its links followed.
    QString real_target() const { return real_target_; }
    // The open temporary file, for writing in-process.
    QFile* device();

    // The file the target must still be when commit() replaces it (the one
    // whose content the new one was made from): when the path names another
    // file or none by then, commit() replaces nothing and fails with
    // "changed while being written", so a file removed or renamed meanwhile
    // is not brought back.
    void expect_identity(const FileIdentity& identity) { expected_ = identity; }
    // A test the file must still pass when commit() replaces it (its bytes
    // are still those the new content was made from), run on the file opened
    // for reading: when it fails, commit() replaces nothing and fails with
    // "changed by another program meanwhile – nothing written", so a program
    // that takes no lock and wrote the file meanwhile keeps its edit.
    void expect_unchanged(std::function<bool(QFile&)> still_as_read) { still_as_read_ = std::move(still_as_read); }

    // Flushes, syncs, applies the permissions and renames over the target.
    bool commit(QString* error = nullptr);
    // Removes the temporary file; the target stays as it was.
    void discard();

private:
    bool open_temp(const QString& folder, QString* error);
    bool sync_temp(QString* error);
    bool replace_by_rename(QString* error);
    bool rewrite_in_place(QString* error);

    QString target_;
    QString real_target_;
    FileAccess access_;
    bool in_place_ = false;
    bool journal_beside_ = true;
    std::unique_ptr<QTemporaryFile> temp_;
    bool committed_ = false;
    std::optional<FileIdentity> expected_;
    std::function<bool(QFile&)> still_as_read_;
};

// The failure reason of a commit whose target was replaced, renamed or
// removed since its content was read.
inline const QString CHANGED_WHILE_WRITTEN = QStringLiteral("changed while being written");

// Removes the temporary files of every AtomicFile not yet committed or
// discarded, for a program that ends while workers are still writing (the
// window closed mid-job): the targets stay as they were, and no hidden
// partial file is left behind.
void remove_pending_temp_files();

// The same for a program about to end (an interrupted command line, the
// window closing): from then on no temporary file is made and none is
// committed, so a worker still running cannot leave one behind either.
// `silence_writers` runs before the files are removed, to stop other
// programs that write them.
void stop_file_writes(const std::function<void()>& silence_writers = {});

// Marks one in-place change of a file as under way for its lifetime: an
// ending program (stop_file_writes) waits for it, so the file is not left
// half-changed. None when the program is already ending, so no such change
// starts then. `copy`, a pending temporary file the change reads from, leaves
// the pending files, which an ending program removes.
class InPlacePhase {
public:
    static std::optional<InPlacePhase> begin(const QString& copy = {});
    InPlacePhase(InPlacePhase&& other) noexcept : active_(other.active_) { other.active_ = false; }
    InPlacePhase(const InPlacePhase&) = delete;
    InPlacePhase& operator=(const InPlacePhase&) = delete;
    ~InPlacePhase();

private:
    InPlacePhase() = default;
    bool active_ = true;
};

// Other temporary files that remove_pending_temp_files should take along
// while they exist (spools of decoded samples).
void note_pending_temp_file(const QString& path);
void forget_pending_temp_file(const QString& path);

// Removes the partial outputs (is_partial_output_name) that a killed run of
// this program left in `folder`: those no live writer holds. Every
// AtomicFile calls it once per folder and run before its first temporary
// file there. The complete copy an in-place rewrite reads from has another
// name and is never removed here. A no-op where files cannot be locked.
void remove_abandoned_partials(const QString& folder);

// Writes all of `data`, going on after a short write so that a failure leaves
// the system's reason in out.errorString() (a full disk is reported as such,
// not as an unknown error).
bool write_fully(QIODevice& out, const char* data, qint64 size);

// One-shot form of AtomicFile for content held in memory.
bool write_file_atomically(const QString& path, const QByteArray& data, QString* error = nullptr,
                           FileAccess access = FileAccess::KeepOrDefault);

// Renames or moves a file, failing instead of replacing an existing target.
// `code` gets the errno value of a failure (0 where the system gave none),
// so a caller can tell a target that is taken (EEXIST) or lies on another
// mount (EXDEV, also for a bind mount of one file system) from other
// failures; `error` gets the system's text.
bool rename_no_replace(const QString& from, const QString& to, QString* error = nullptr, int* code = nullptr);

}  // namespace selvane
