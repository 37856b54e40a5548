#include "core/region_journal.h"

#include "core/atomic_file.h"
#include "core/file_lock.h"
#include "core/file_meta.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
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

constexpr char MAGIC[] = "SLVJRNL1";
constexpr qsizetype MAGIC_SIZE = 8;
constexpr qsizetype NAME_MAX_BYTES = 255;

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

// What a journal holds: the file it belongs to, its sizes before and after
// the write, and the old bytes of every range (the part inside the old size).
struct Journal {
    FileIdentity identity;
    qint64 old_size = 0;
    qint64 new_size = 0;
    std::vector<ByteRange> old_bytes;
};

QByteArray encode(const Journal& j)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.writeRawData(MAGIC, MAGIC_SIZE);
    s << quint64(j.identity.device) << quint64(j.identity.inode) << qint64(j.old_size) << qint64(j.new_size)
      << quint32(j.old_bytes.size());
    for (const ByteRange& r : j.old_bytes) {
        s << qint64(r.offset) << quint32(r.bytes.size());
        s.writeRawData(r.bytes.constData(), int(r.bytes.size()));
    }
    return out + QCryptographicHash::hash(out, QCryptographicHash::Sha256);
}

// None for anything but a whole journal: one cut short by a crash while it
// was written fails its checksum.
std::optional<Journal> decode(const QByteArray& data)
{
    constexpr qsizetype hash_size = 32;
    if (data.size() < MAGIC_SIZE + hash_size || !data.startsWith(QByteArray(MAGIC, MAGIC_SIZE)))
        return std::nullopt;
    const QByteArray body = data.left(data.size() - hash_size);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != data.right(hash_size))
        return std::nullopt;
    QDataStream s(body);
    s.setByteOrder(QDataStream::LittleEndian);
    s.skipRawData(int(MAGIC_SIZE));
    Journal j;
    quint64 device = 0, inode = 0;
    qint64 old_size = 0, new_size = 0;
    quint32 count = 0;
    s >> device >> inode >> old_size >> new_size >> count;
    j.identity = {device, inode};
    j.old_size = old_size;
    j.new_size = new_size;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        qint64 offset = 0;
        quint32 size = 0;
        s >> offset >> size;
        if (size > quint32(body.size()))
            return std::nullopt;
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        if (s.readRawData(bytes.data(), int(size)) != int(size))
            return std::nullopt;
        j.old_bytes.push_back({offset, bytes});
    }
    if (s.status() != QDataStream::Ok || !s.atEnd())
        return std::nullopt;
    return j;
}

bool write_at(QFile& file, qint64 offset, const char* data, qint64 size)
{
    return file.seek(offset) && write_fully(file, data, size);
}

// Puts the journal's old bytes back and gives the file its old size.
bool restore(QFile& file, const Journal& j)
{
    for (const ByteRange& r : j.old_bytes) {
        if (!write_at(file, r.offset, r.bytes.constData(), r.bytes.size()))
            return false;
    }
    return file.resize(j.old_size) && sync_file(file);
}

void remove_journal(const QString& journal)
{
    QFile::remove(journal);
    sync_folder_of(journal);
}

// Where the file's journal is looked for: beside the file itself. Only a
// link to the file leads elsewhere; a linked folder on the way names the same
// folder, so every reader is spared resolving the whole path.
QString real_path(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? path : real;
}

} // namespace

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

bool write_ranges_journaled(const QString& path, const std::vector<ByteRange>& ranges, QString* error)
{
    const QString real = real_path(path);
    const QString journal_path = _journal_path(real);
    QFile file(real);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        set_error(error, file_error(path, file.errorString()));
        return false;
    }
    const auto identity = file_identity(real);
    if (!identity) {
        set_error(error, file_error(path, ENOENT));
        return false;
    }
    Journal j;
    j.identity = *identity;
    j.old_size = file.size();
    j.new_size = j.old_size;
    for (const ByteRange& r : ranges) {
        j.new_size = std::max(j.new_size, r.offset + r.bytes.size());
        const qint64 kept = std::min(r.offset + r.bytes.size(), j.old_size) - r.offset;
        QByteArray old;
        if (kept > 0) {
            if (!file.seek(r.offset) || (old = file.read(kept)).size() != kept) {
                set_error(error, file_error(path, file.errorString()));
                return false;
            }
        }
        j.old_bytes.push_back({r.offset, old});
    }

    // An ending program waits for what follows rather than cut it short.
    const std::optional<InPlacePhase> phase = InPlacePhase::begin();
    if (!phase) {
        set_error(error, file_error(path, ECANCELED));
        return false;
    }
    {
        QFile out(journal_path);
        // Never over another write's journal: it may be all that can restore
        // its file.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            set_error(error, file_error(journal_path, out.errorString()));
            return false;
        }
        const QByteArray data = encode(j);
        if (!write_fully(out, data.constData(), data.size()) || !sync_file(out)) {
            set_error(error, file_error(journal_path, out.errorString()));
            out.close();
            remove_journal(journal_path);
            return false;
        }
    }
    sync_folder_of(journal_path);
    step(JournalStep::JournalSynced);

    bool written = true;
    bool halfway_told = false;
    for (const ByteRange& r : ranges) {
        const qint64 half = halfway_told ? r.bytes.size() : r.bytes.size() / 2;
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
        if (restore(file, j))
            remove_journal(journal_path);
        set_error(error, file_error(path, reason));
        return false;
    }
    step(JournalStep::RangesSynced);
    remove_journal(journal_path);
    return true;
}

void _recover_locked(const QString& path)
{
    const QString real = real_path(path);
    const QString journal_path = _journal_path(real);
    QFile in(journal_path);
    if (!in.open(QIODevice::ReadOnly))
        return;
    const std::optional<Journal> j = decode(in.readAll());
    in.close();
    if (!j) {
        // Cut short while it was written: the file was not touched yet.
        remove_journal(journal_path);
        return;
    }
    QFile file(real);
    if (file_identity(real) != j->identity || !file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        if (!QFileInfo::exists(real) || file_identity(real) != j->identity)
            remove_journal(journal_path);
        return;
    }
    if (file.size() != j->old_size && file.size() != j->new_size) {
        remove_journal(journal_path);
        return;
    }
    if (restore(file, *j))
        remove_journal(journal_path);
}

void recover_interrupted_write(const QString& path)
{
    try {
        const QString real = real_path(path);
        if (!QFileInfo::exists(_journal_path(real)))
            return;
        FileLock lock;
        if (!lock.acquire(real, nullptr))
            return;
        _recover_locked(real);
    } catch (...) {
        // Readers never fail over this; the journal stays for the next open.
    }
}

} // namespace selvane
