#include "core/region_journal.h"

#include "core/atomic_file.h"
#include "core/file_access.h"
#include "core/file_lock.h"
#include "core/file_meta.h"
#include "core/journal_record.h"
#include "i18n/catalogue.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#else
#include <io.h>
#endif

namespace selvane {

std::function<void(JournalStep)> _journal_step_hook;

namespace {

using journal::Kind;
using journal::Record;
using journal::State;

constexpr qsizetype NAME_MAX_BYTES = 255;
constexpr qint64 BLOCK = qint64(1) << 20;

void set_error(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

void step(JournalStep s)
{
    if (_journal_step_hook)
        _journal_step_hook(s);
}

bool sync_file(QFile& file)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_UNIX
    return ::fsync(file.handle()) == 0;
#else
    return ::_commit(file.handle()) == 0;
#endif
}

void sync_folder_of(const QString& path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

bool write_at(QFile& file, qint64 offset, const char* data, qint64 size)
{
    return file.seek(offset) && write_fully(file, data, size);
}

void remove_synced(const QString& path)
{
    if (QFile::remove(path))
        sync_folder_of(path);
}

// A journal goes, and with it the copy it names.
void drop(const QString& journal_path, const Record* record)
{
    if (record && !record->copy.isEmpty())
        remove_synced(record->copy);
    remove_synced(journal_path);
}

// Where the file's journal is looked for beside it: beside the file itself.
// Only a link to the file leads elsewhere; a linked folder on the way names
// the same folder, so every reader is spared resolving the whole path.
QString real_path(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? path : real;
}

QString homed_name(const FileIdentity& id)
{
    return QStringLiteral("%1-%2.journal").arg(id.device, 0, 16).arg(id.inode, 0, 16);
}

// Writes and syncs a new journal; never over another write's journal, which
// may be all that can mend its file. A folder that refuses it sends the
// journal to the journal home.
bool write_journal(const Record& record, const QString& beside, bool use_beside, QString* written, QString* error)
{
    const QByteArray data = journal::encode(record);
    const auto attempt = [&](const QString& path, int* code) {
        QFile out(path);
        errno = 0;
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            *code = errno;
            set_error(error, file_error(path, out.errorString()));
            return false;
        }
        if (!write_fully(out, data.constData(), data.size()) || !sync_file(out)) {
            *code = 0;
            set_error(error, file_error(path, out.errorString()));
            out.close();
            remove_synced(path);
            return false;
        }
        out.close();
        sync_folder_of(path);
        *written = path;
        return true;
    };
    int code = 0;
    if (use_beside) {
        if (attempt(beside, &code))
            return true;
        if (code != EACCES && code != EPERM && code != EROFS)
            return false;
    }
    return attempt(QDir(journal_home(true)).filePath(homed_name(record.identity)), &code);
}

// The report is set by a window that may come and go while workers of an
// earlier one still read files: it is taken under a lock.
std::mutex g_report_mutex;
std::function<void(const QString&, Recovery)> g_report; // guarded by g_report_mutex

void report(const QString& path, Recovery recovery)
{
    std::function<void(const QString&, Recovery)> hook;
    {
        std::lock_guard lock(g_report_mutex);
        hook = g_report;
    }
    if (hook)
        hook(path, recovery);
}

// The worse of two outcomes, for a file with journals in both places.
Recovery worse(Recovery a, Recovery b)
{
    return int(b) > int(a) ? b : a;
}

// Puts a torn rewrite's new content in place from its complete copy, once
// the copy is shown to be that content.
bool finish_from_copy(QFile& file, const Record& r)
{
    QFile copy(r.copy);
    if (!copy.open(QIODevice::ReadOnly) || copy.size() != r.new_size || r.ranges.size() != 1)
        return false;
    const journal::Range& range = r.ranges.front();
    const auto marks = journal::marks_of(copy, range.offset, range.length, r.old_size, r.new_size, r.new_size);
    if (!marks || *marks != range.new_marks || !copy.seek(0))
        return false;
    for (qint64 at = 0; at < r.new_size;) {
        const QByteArray data = copy.read(BLOCK);
        if (data.isEmpty() || !write_at(file, at, data.constData(), data.size()))
            return false;
        at += data.size();
    }
    return file.resize(r.new_size) && sync_file(file);
}

// Puts a torn write's old bytes back and gives the file its old size.
bool undo(QFile& file, const Record& r)
{
    for (const journal::Range& range : r.ranges) {
        if (!write_at(file, range.offset, range.old_bytes.constData(), range.old_bytes.size()))
            return false;
    }
    return file.resize(r.old_size) && sync_file(file);
}

Recovery settle(const QString& real, const QString& journal_path)
{
    QFile in(journal_path);
    if (!in.open(QIODevice::ReadOnly))
        return Recovery::Nothing;
    const std::optional<Record> j = journal::decode(in.readAll());
    in.close();
    if (!j) {
        // Cut short while it was written: the file was not touched yet.
        remove_synced(journal_path);
        return Recovery::Nothing;
    }
    const auto identity = file_identity(real);
    if (!identity || *identity != j->identity) {
        // The name now leads to another file or none: the journaled one was
        // replaced or removed by whoever came after the crash.
        drop(journal_path, &*j);
        return Recovery::Nothing;
    }
    QFile file(real);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return Recovery::Nothing; // kept for an open that may write the file
    switch (journal::judge(file, *j)) {
    case State::Untouched:
    case State::Finished:
        drop(journal_path, &*j);
        return Recovery::Nothing;
    case State::Foreign:
        drop(journal_path, &*j);
        return Recovery::LeftAsIs;
    case State::Torn:
        break;
    }
    if (j->kind == Kind::Undo) {
        if (!undo(file, *j))
            return Recovery::Unrepaired; // the journal stays for the next open
        drop(journal_path, &*j);
        return Recovery::Undone;
    }
    if (!finish_from_copy(file, *j)) {
        drop(journal_path, &*j);
        return Recovery::Unrepaired;
    }
    drop(journal_path, &*j);
    return Recovery::Completed;
}

// Where a write's journal goes and whether the plan lets it be made.
std::optional<WritePlan> plan_for(const QString& path, QString* error)
{
    auto plan = plan_write(path, error);
    if (plan && !plan->exists) {
        set_error(error, file_error(path, ENOENT));
        return std::nullopt;
    }
    return plan;
}

} // namespace

QString changed_meanwhile_text()
{
    return _(QStringLiteral("file_changed_meanwhile"));
}

QString _journal_path(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString plain = QStringLiteral(".") + name + QStringLiteral(".journal");
    if (QFile::encodeName(plain).size() <= NAME_MAX_BYTES)
        return QDir(info.absolutePath()).filePath(plain);
    // Two long names alike in their first 200 bytes must not share a journal.
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    QString base = name;
    const auto shortened = [&] { return QStringLiteral(".") + base + QStringLiteral("~") + tag + QStringLiteral(".journal"); };
    while (!base.isEmpty() && QFile::encodeName(shortened()).size() > NAME_MAX_BYTES) {
        base.chop(1);
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return QDir(info.absolutePath()).filePath(shortened());
}

std::optional<QString> _homed_journal_path(const QString& path)
{
    const auto id = file_identity(path);
    if (!id)
        return std::nullopt;
    return QDir(journal_home()).filePath(homed_name(*id));
}

bool is_journal_name(const QString& file_name)
{
    return file_name.startsWith(QLatin1Char('.')) && file_name.endsWith(QLatin1String(".journal"));
}

bool write_ranges_journaled(const QString& path, const std::vector<ByteRange>& ranges, QString* error,
                            const std::vector<ByteRange>& expected)
{
    const auto plan = plan_for(path, error);
    if (!plan)
        return false;
    QFile file(plan->real);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        set_error(error, file_error(path, file.errorString()));
        return false;
    }
    const auto holds_expected = [&] {
        for (const ByteRange& r : expected) {
            if (!file.seek(r.offset) || file.read(r.bytes.size()) != r.bytes)
                return false;
        }
        return true;
    };
    if (!holds_expected()) {
        set_error(error, file_error(path, changed_meanwhile_text()));
        return false;
    }
    Record j;
    j.kind = Kind::Undo;
    j.identity = plan->identity;
    j.old_size = file.size();
    j.new_size = j.old_size;
    for (const ByteRange& r : ranges)
        j.new_size = std::max(j.new_size, r.offset + r.bytes.size());
    for (const ByteRange& r : ranges) {
        journal::Range range;
        range.offset = r.offset;
        range.length = r.bytes.size();
        const qint64 kept = std::min(r.offset + r.bytes.size(), j.old_size) - r.offset;
        if (kept > 0) {
            if (!file.seek(r.offset) || (range.old_bytes = file.read(kept)).size() != kept) {
                set_error(error, file_error(path, file.errorString()));
                return false;
            }
        }
        range.new_marks = journal::marks(r.bytes, r.offset, j.old_size, j.new_size, j.new_size);
        j.ranges.push_back(std::move(range));
    }

    // An ending program waits for what follows rather than cut it short.
    const std::optional<InPlacePhase> phase = InPlacePhase::begin();
    if (!phase) {
        set_error(error, file_error(path, ECANCELED));
        return false;
    }
    QString journal_path;
    if (!write_journal(j, _journal_path(plan->real), plan->journal_beside(), &journal_path, error))
        return false;
    step(JournalStep::JournalSynced);

    // Another program that takes no lock may have written the file while the
    // journal was made: its bytes are not to be overwritten.
    bool still = holds_expected();
    for (std::size_t i = 0; still && i < ranges.size(); ++i)
        still = file.seek(ranges[i].offset) && file.read(j.ranges[i].old_bytes.size()) == j.ranges[i].old_bytes;
    if (!still || file.size() != j.old_size) {
        remove_synced(journal_path);
        set_error(error, file_error(path, changed_meanwhile_text()));
        return false;
    }

    bool written = true;
    bool halfway_told = false;
    for (const ByteRange& r : ranges) {
        // Halfway at a piece's end, where a kill would cut the write too.
        const qint64 cut = r.offset + r.bytes.size() / 2;
        const qint64 half =
            halfway_told ? r.bytes.size()
                         : journal::piece_end(cut, r.offset + r.bytes.size(), j.old_size, j.new_size) - r.offset;
        written = written && write_at(file, r.offset, r.bytes.constData(), half);
        if (!halfway_told) {
            halfway_told = true;
            step(JournalStep::HalfWritten);
        }
        written = written && write_at(file, r.offset + half, r.bytes.constData() + half, r.bytes.size() - half);
    }
    written = written && sync_file(file);
    if (!written) {
        const QString reason = file.errorString();
        // The old bytes are at hand: put them back now. Should that fail too,
        // the journal stays for the next open.
        if (undo(file, j))
            remove_synced(journal_path);
        set_error(error, file_error(path, reason));
        return false;
    }
    step(JournalStep::RangesSynced);
    remove_synced(journal_path);
    return true;
}

bool rewrite_from_copy_journaled(const QString& real, const QString& copy, bool journal_beside, QString* kept_copy,
                                 QString* error)
{
    QFile source(copy);
    QFile target(real);
    if (!source.open(QIODevice::ReadOnly)) {
        set_error(error, file_error(copy, source.errorString()));
        return false;
    }
    // Opened without truncation: the file's inode, and with it its other
    // names, owner, mode and attributes, stay as they are.
    if (!target.open(QIODevice::ReadWrite)) {
        set_error(error, file_error(real, target.errorString()));
        return false;
    }
    const auto identity = file_identity(real);
    if (!identity) {
        set_error(error, file_error(real, ENOENT));
        return false;
    }
    Record j;
    j.kind = Kind::Redo;
    j.identity = *identity;
    j.old_size = target.size();
    j.new_size = source.size();
    // Out of the partial files' pattern: should this program be killed from
    // here on, the complete copy is what the file is mended from, and a
    // later run must not take it for a leftover.
    j.copy = complete_copy_name(copy);
    journal::Range range;
    range.length = std::max(j.old_size, j.new_size);
    const auto old_marks = journal::marks_of(target, 0, range.length, j.old_size, j.new_size, j.old_size);
    const auto new_marks = journal::marks_of(source, 0, range.length, j.old_size, j.new_size, j.new_size);
    if (!old_marks || !new_marks) {
        set_error(error, file_error(real, old_marks ? source.errorString() : target.errorString()));
        return false;
    }
    range.old_marks = *old_marks;
    range.new_marks = *new_marks;
    j.ranges.push_back(std::move(range));
    QString journal_path;
    if (!write_journal(j, _journal_path(real), journal_beside, &journal_path, error))
        return false;
    if (j.copy != copy && !rename_no_replace(copy, j.copy, error)) {
        remove_synced(journal_path);
        return false;
    }
    if (kept_copy)
        *kept_copy = j.copy;
    step(JournalStep::JournalSynced);

    const auto fail = [&](const QString& reason) {
        set_error(error, file_error(real, reason));
        return false;
    };
    if (!source.seek(0) || !target.seek(0))
        return fail(target.errorString());
    bool halfway_told = false;
    while (!source.atEnd()) {
        const QByteArray data = source.read(BLOCK);
        if (data.isEmpty() && source.error() != QFileDevice::NoError)
            return fail(source.errorString());
        if (!write_fully(target, data.constData(), data.size()))
            return fail(target.errorString());
        if (!halfway_told) {
            halfway_told = true;
            if (!target.flush())
                return fail(target.errorString());
            step(JournalStep::HalfWritten);
        }
    }
    if (!target.flush() || !target.resize(j.new_size) || !sync_file(target))
        return fail(target.errorString());
    step(JournalStep::RangesSynced);
    target.close();
    source.close();
    drop(journal_path, &j);
    return true;
}

Recovery _recover_locked(const QString& path)
{
    const QString real = real_path(path);
    Recovery outcome = Recovery::Nothing;
    const QString beside = _journal_path(real);
    if (QFileInfo::exists(beside))
        outcome = settle(real, beside);
    if (QFileInfo::exists(journal_home())) {
        if (const auto homed = _homed_journal_path(real); homed && QFileInfo::exists(*homed))
            outcome = worse(outcome, settle(real, *homed));
    }
    if (outcome != Recovery::Nothing)
        report(path, outcome);
    return outcome;
}

Recovery recover_interrupted_write(const QString& path)
{
    try {
        const QString real = real_path(path);
        bool found = QFileInfo::exists(_journal_path(real));
        if (!found && QFileInfo::exists(journal_home())) {
            const auto homed = _homed_journal_path(real);
            found = homed && QFileInfo::exists(*homed);
        }
        if (!found)
            return Recovery::Nothing;
        FileLock lock;
        if (!lock.acquire(real, nullptr))
            return Recovery::Nothing;
        return _recover_locked(real);
    } catch (...) {
        // Readers never fail over this; the journal stays for the next open.
        return Recovery::Nothing;
    }
}

void set_recovery_report(std::function<void(const QString& path, Recovery)> report)
{
    std::lock_guard lock(g_report_mutex);
    g_report = std::move(report);
}

QString recovery_text(const QString& path, Recovery recovery)
{
    const char* key = nullptr;
    switch (recovery) {
    case Recovery::Nothing:
        return {};
    case Recovery::Undone:
        key = "recovery_undone";
        break;
    case Recovery::Completed:
        key = "recovery_completed";
        break;
    case Recovery::LeftAsIs:
        key = "recovery_left_as_is";
        break;
    case Recovery::Unrepaired:
        key = "recovery_unrepaired";
        break;
    }
    return _(QString::fromLatin1(key), {{QStringLiteral("path"), QDir::toNativeSeparators(path)}});
}

} // namespace selvane
