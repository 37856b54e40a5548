/*
 * Moves PCM audio between files, ffmpeg and the callers' sinks as interleaved frames. libsndfile
 * works through callbacks on an FdStream (for reading on Windows it opens the path itself), and an
 * errno noted there takes precedence over libsndfile's own text in error messages. SoundFileReader
 * hands out blocks from a SoundInput, and Pcm16Writer reports late failures only through close().
 * On the ffmpeg side, decode_blocks cuts piped bytes into whole frames, and EncodeStream takes
 * frames until finish() ends the input and collects the exit code.
 */
#include "audio/pcm_stream.h"
#include "core/file_access.h"

#include "i18n/catalogue.h"
#include "audio/source_scan.h"
#include "core/file_meta.h"
#include "audio/tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace selvane {

namespace {

// Guards libsndfile's process-wide error of a failed open.
std::mutex g_open_mutex;

constexpr std::size_t kReadBufferBytes = 64 * 1024;

#ifdef Q_OS_WIN
long long sys_read(int fd, void* p, std::size_t n)
{
    // _read() takes a 32-bit count and returns an int, so one call asks for at most 1 GiB (1 <<
    // 30); transfer() loops for the rest.
    return ::_read(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
long long sys_write(int fd, const void* p, std::size_t n)
{
    return ::_write(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
long long sys_seek(int fd, long long offset, int whence)
{
    return ::_lseeki64(fd, offset, whence);
}
long long sys_size(int fd)
{
    struct _stat64 st {};
    return ::_fstat64(fd, &st) == 0 ? st.st_size : -1;
}
#else
long long sys_read(int fd, void* p, std::size_t n)
{
    return ::read(fd, p, n);
}
long long sys_write(int fd, const void* p, std::size_t n)
{
    return ::write(fd, p, n);
}
long long sys_seek(int fd, long long offset, int whence)
{
    return ::lseek(fd, static_cast<off_t>(offset), whence);
}
long long sys_size(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}
#endif

// libsndfile hands back the pointer given to sf_open_virtual(), so the FdStream must stay at its
// address for as long as the handle is open.
FdStream& stream_of(void* user)
{
    return *static_cast<FdStream*>(user);
}

// Keeps the errno of a failed call for the message.
long long noted(FdStream& s, long long result)
{
    // Only the first errno is kept, so a follow-up failure cannot hide the cause; nothing here
    // clears it afterwards.
    if (result < 0 && s.failed_errno == 0)
        s.failed_errno = errno;
    return result;
}

sf_count_t fd_length(void* user)
{
    FdStream& s = stream_of(user);
    return noted(s, sys_size(s.fd));
}

long long buffer_end(const FdStream& s)
{
    return s.buffer_start + static_cast<long long>(s.buffer_len);
}

// Moves the descriptor to `target` and empties the buffer there.
long long reposition(FdStream& s, long long target)
{
    const long long at = noted(s, sys_seek(s.fd, target, SEEK_SET));
    if (at >= 0) {
        s.buffer_start = at;
        s.buffer_len = 0;
        s.position = at;
    }
    return at;
}

sf_count_t fd_seek(sf_count_t offset, int whence, void* user)
{
    FdStream& s = stream_of(user);
    if (!s.buffered)
        return noted(s, sys_seek(s.fd, offset, whence));
    long long target = offset;
    if (whence == SEEK_CUR)
        target += s.position;
    else if (whence == SEEK_END) {
        // The size is asked for instead of seeking to the end, which would move the descriptor
        // away from the end of the buffer.
        const long long size = noted(s, sys_size(s.fd));
        if (size < 0)
            return -1;
        target += size;
    }
    // Inside the buffer only `position` moves. The end counts as inside: with 65536 bytes buffered
    // from 0, a seek to 65536 leaves nothing held, and the next read continues where the
    // descriptor already stands.
    if (target >= s.buffer_start && target <= buffer_end(s)) {
        s.position = target;
        return target;
    }
    return reposition(s, target);
}

sf_count_t fd_tell(void* user)
{
    FdStream& s = stream_of(user);
    if (s.buffered)
        return s.position;
    return noted(s, sys_seek(s.fd, 0, SEEK_CUR));
}

// Moves `count` bytes with `call(offset)`, one system call at a time, until
// done, the end of the file or an error.
template <typename Call>
sf_count_t transfer(FdStream& s, sf_count_t count, Call call)
{
    sf_count_t done = 0;
    while (done < count) {
        // A short count is continued: 1000 bytes of 4096 lead to a second call for the 3096 left.
        // EINTR is retried without being noted, as recording it would make an interrupted call
        // look like a failure.
        const long long n = call(done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero leaves failed_errno alone, an error is noted. Either way the bytes moved so far are
        // returned, so callers see a short count and not -1.
        if (noted(s, n) <= 0)
            break;
        done += n;
    }
    return done;
}

sf_count_t read_direct(FdStream& s, char* into, sf_count_t count)
{
    return transfer(s, count, [&](sf_count_t at) { return sys_read(s.fd, into + at, static_cast<std::size_t>(count - at)); });
}

sf_count_t fd_read(void* ptr, sf_count_t count, void* user)
{
    FdStream& s = stream_of(user);
    char* into = static_cast<char*>(ptr);
    if (!s.buffered)
        return read_direct(s, into, count);
    sf_count_t done = 0;
    while (done < count) {
        const long long held = buffer_end(s) - s.position;
        if (held > 0) {
            const long long n = std::min<long long>(held, count - done);
            std::memcpy(into + done, s.buffer.data() + (s.position - s.buffer_start), static_cast<std::size_t>(n));
            s.position += n;
            done += n;
            continue;
        }
        // The buffer is drained here, so the descriptor stands at `position` and a large remainder
        // can skip the extra copy. With 1000 bytes held and 100000 wanted, 1000 are copied and the
        // other 99000, being at least 65536, are read straight into the caller's memory.
        if (count - done >= static_cast<sf_count_t>(s.buffer.size())) {
            const sf_count_t got = read_direct(s, into + done, count - done);
            s.position += got;
            s.buffer_start = s.position;
            s.buffer_len = 0;
            done += got;
            break;
        }
        // `position` equals the old buffer end here, which is where the refill begins. A short
        // refill is still served; only an empty one ends the loop.
        s.buffer_start = s.position;
        s.buffer_len = static_cast<std::size_t>(read_direct(s, s.buffer.data(), static_cast<sf_count_t>(s.buffer.size())));
        if (s.buffer_len == 0)
            break;
    }
    return done;
}

sf_count_t fd_write(const void* ptr, sf_count_t count, void* user)
{
    FdStream& s = stream_of(user);
    // Reading ahead leaves the descriptor past `position`, so it is moved back first; otherwise
    // the bytes would land after the buffered part.
    if (s.buffered && reposition(s, s.position) < 0)
        return 0;
    const sf_count_t done = transfer(s, count, [&](sf_count_t at) {
        return sys_write(s.fd, static_cast<const char*>(ptr) + at, static_cast<std::size_t>(count - at));
    });
    if (s.buffered) {
        s.position += done;
        s.buffer_start = s.position;
    }
    return done;
}

SF_VIRTUAL_IO g_fd_io{fd_length, fd_seek, fd_read, fd_write, fd_tell};

// Opens through the callbacks, reading libsndfile's process-wide error of a
// failed open under the lock. Fills `reason` on failure.
SNDFILE* open_stream(FdStream& stream, int mode, SF_INFO* info, QString* reason)
{
    std::lock_guard lock(g_open_mutex);
    SNDFILE* file = sf_open_virtual(&g_fd_io, mode, info, &stream);
    if (!file)
        *reason = stream.failed_errno != 0 ? system_reason(stream.failed_errno)
                                           : QString::fromUtf8(sf_strerror(nullptr));
    return file;
}

// The system's reason when a system call failed (a full disk), otherwise
// libsndfile's own text.
QString sndfile_reason(SNDFILE* file, const FdStream& stream)
{
    if (stream.failed_errno != 0)
        return system_reason(stream.failed_errno);
    return QString::fromUtf8(sf_strerror(file));
}

std::runtime_error file_error(const QString& what, const QString& path, const QString& reason)
{
    return std::runtime_error(QStringLiteral("%1: %2").arg(what, selvane::file_error(path, reason)).toStdString());
}

// Compares without regard to case and expects the leading dot, so ".AIF" gives AIFF. Any other
// extension throws std::invalid_argument, which leaves the Pcm16Writer constructor before a stream
// is opened.
int container_of(const QString& extension)
{
    const QString ext = extension.toLower();
    if (ext == QStringLiteral(".wav"))
        return SF_FORMAT_WAV;
    if (ext == QStringLiteral(".aif") || ext == QStringLiteral(".aiff"))
        return SF_FORMAT_AIFF;
    if (ext == QStringLiteral(".flac"))
        return SF_FORMAT_FLAC;
    throw std::invalid_argument("no lossless container for " + extension.toStdString());
}

} // namespace

SoundInput::SoundInput(const QString& path)
{
    SF_INFO info{};
#ifdef Q_OS_WIN
    {
        std::lock_guard lock(g_open_mutex);
        // Qt strings are UTF-16, as wchar_t is on Windows. stream_ keeps fd -1 and failed_errno 0
        // on this path, so later errors come with libsndfile's text.
        file_ = sf_wchar_open(reinterpret_cast<const wchar_t*>(path.utf16()), SFM_READ, &info);
        if (!file_)
            error_ = QString::fromUtf8(sf_strerror(nullptr));
    }
#else
    // The descriptor is kept in stream_ even when libsndfile then rejects the file, so the
    // destructor closes it in both cases.
    stream_.fd = open_fd_for_reading(path);
    if (stream_.fd < 0)
        error_ = system_reason(errno);
    else {
        stream_.buffered = true;
        stream_.buffer.resize(kReadBufferBytes);
        file_ = open_stream(stream_, SFM_READ, &info, &error_);
    }
#endif
    if (!file_) {
        error_ = selvane::file_error(path, error_);
        return;
    }
    rate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames;
    format_ = info.format;
}

SoundInput::~SoundInput()
{
    // The handle goes first, since its callbacks still refer to the descriptor.
    if (file_)
        sf_close(file_);
#ifndef Q_OS_WIN
    if (stream_.fd >= 0)
        ::close(stream_.fd);
#endif
}

SoundFileReader::SoundFileReader(const QString& path) : path_(path), input_(path)
{
    if (!input_.get())
        throw std::runtime_error((_(QStringLiteral("log_file_not_readable")) + QStringLiteral(": ") + input_.error()).toStdString());
    const int sub = input_.format() & SF_FORMAT_SUBMASK;
    // Up to 512 MiB of spool (about 50 minutes of stereo at 44.1 kHz): the
    // temporary folder may live in memory.
    constexpr long long kMaxSpoolBytes = 512LL << 20;
    worth_spooling_ = (input_.format() & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC &&
                      (sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24) &&
                      input_.frames() > 0 && input_.frames() * input_.channels() * 4 <= kMaxSpoolBytes;
}

SoundFileReader::~SoundFileReader() = default;

void SoundFileReader::for_each_block(const FrameSink& sink)
{
    SNDFILE* file = input_.get();
    if (sf_seek(file, 0, SEEK_SET) < 0)
        throw file_error(_(QStringLiteral("log_file_not_readable")), path_, sndfile_reason(file, input_.stream()));
    const int channels = input_.channels();
    std::vector<double> block(kBlockFrames * static_cast<std::size_t>(channels));
    for (;;) {
        // The end of the file and an error both end the loop; sf_error() below tells them apart.
        // After an error part-way the sink has already received the earlier blocks.
        const sf_count_t got = sf_readf_double(file, block.data(), static_cast<sf_count_t>(kBlockFrames));
        if (got <= 0)
            break;
        sink(block.data(), static_cast<std::size_t>(got));
    }
    if (sf_error(file) != SF_ERR_NO_ERROR)
        throw file_error(_(QStringLiteral("log_read_error")), path_, sndfile_reason(file, input_.stream()));
}

Pcm16Writer::Pcm16Writer(int fd, const QString& path, int rate, int channels) : path_(path), channels_(channels)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = container_of(file_suffix(QFileInfo(path).fileName())) | SF_FORMAT_PCM_16;
    // The descriptor is only borrowed and never closed here. `buffered` stays false, so the
    // callbacks go straight to the system.
    stream_.fd = fd;
    QString reason;
    file_ = open_stream(stream_, SFM_WRITE, &info, &reason);
    if (!file_)
        throw file_error(_(QStringLiteral("log_file_not_writable")), path_, reason);
}

Pcm16Writer::~Pcm16Writer()
{
    if (file_)
        sf_close(file_);
}

void Pcm16Writer::write(const double* interleaved, std::size_t frames)
{
    // Values past full scale would wrap around. libsndfile's own clipping
    // scales by 32768 instead of 32767 and so moves every other sample too;
    // clipping here keeps the plain conversion for everything in range.
    const std::size_t count = frames * static_cast<std::size_t>(channels_);
    // For example, 1.5 becomes 1.0 and is stored as 32767, while 0.5 passes unchanged.
    clipped_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        clipped_[i] = std::clamp(interleaved[i], -1.0, 1.0);
    const auto n = static_cast<sf_count_t>(frames);
    // failed_errno is checked too, so a failed system call counts even when libsndfile reports all
    // frames written. It stays set, so later writes throw as well.
    if (sf_writef_double(file_, clipped_.data(), n) != n || stream_.failed_errno != 0)
        throw file_error(_(QStringLiteral("log_write_error")), path_, sndfile_reason(file_, stream_));
}

void Pcm16Writer::close()
{
    // The member is cleared before sf_close(), so the destructor does not close the handle again
    // when this throws.
    SNDFILE* file = file_;
    file_ = nullptr;
    // The FLAC encoder writes its last frames and the header only now, so
    // the close can meet a full disk as well.
    const int closed = sf_close(file);
    if (closed != 0 || stream_.failed_errno != 0)
        throw file_error(_(QStringLiteral("log_write_error")), path_,
                         stream_.failed_errno != 0 ? system_reason(stream_.failed_errno)
                                                   : QString::fromUtf8(sf_error_number(closed)));
}

int decode_blocks(const QString& ffmpeg, const QString& source, int rate, int channels, const FrameSink& sink)
{
    ToolProcess proc(ffmpeg, ffmpeg_args::decode(ready_for_reading(source), rate, channels), ToolStreams{false, true, false});
    const std::size_t frame_bytes = sizeof(float) * static_cast<std::size_t>(channels);
    const qint64 chunk = static_cast<qint64>(kBlockFrames * frame_bytes);
    QByteArray pending;
    std::vector<double> block;
    for (;;) {
        const QByteArray bytes = proc.read_some(chunk);
        if (bytes.isEmpty())
            break;
        // A read may end inside a frame, so the odd bytes wait for the next one. In stereo a frame
        // is 8 bytes: 20 bytes give 2 frames, and the last 4 stay in `pending`.
        pending += bytes;
        const std::size_t frames = static_cast<std::size_t>(pending.size()) / frame_bytes;
        if (frames == 0)
            continue;
        const std::size_t count = frames * static_cast<std::size_t>(channels);
        block.resize(count);
        const auto* raw = reinterpret_cast<const uchar*>(pending.constData());
        for (std::size_t i = 0; i < count; ++i)
            block[i] = qFromLittleEndian<float>(raw + i * sizeof(float));
        sink(block.data(), frames);
        pending.remove(0, static_cast<qsizetype>(frames * frame_bytes));
    }
    const int code = proc.wait();
    // Left-over bytes are an error only after exit code 0; when the tool itself failed, its code
    // is returned instead.
    if (code == 0 && !pending.isEmpty())
        throw std::runtime_error(_(QStringLiteral("log_partial_frame")).toStdString());
    return code;
}

EncodeStream::EncodeStream(const QString& ffmpeg, int rate, int channels, const QString& bitrate,
                           const QString& destination)
    : channels_(channels),
      proc_(std::make_unique<ToolProcess>(ffmpeg, ffmpeg_args::encode(rate, channels, bitrate, destination),
                                          ToolStreams{true, false, true}))
{
}

EncodeStream::~EncodeStream() = default;

bool EncodeStream::write(const double* interleaved, std::size_t frames)
{
    if (!open_)
        return false;
    const std::size_t count = frames * static_cast<std::size_t>(channels_);
    // Left uninitialised because the loop below fills every byte. The samples are narrowed to
    // float but not clipped, unlike in Pcm16Writer.
    QByteArray bytes(static_cast<qsizetype>(count * sizeof(float)), Qt::Uninitialized);
    auto* raw = reinterpret_cast<uchar*>(bytes.data());
    for (std::size_t i = 0; i < count; ++i)
        qToLittleEndian<float>(static_cast<float>(interleaved[i]), raw + i * sizeof(float));
    open_ = proc_->write(bytes.constData(), bytes.size());
    // Whatever the tool printed meanwhile passes through the report, which
    // keeps only what it needs.
    report_.feed(proc_->take_stderr());
    return open_;
}

int EncodeStream::finish()
{
    // The input has to be closed before waiting: the encoder reads until its input ends, so
    // waiting first could block for good.
    proc_->close_stdin();
    const int code = proc_->wait();
    report_.feed(proc_->take_stderr());
    report_.finish();
    return code;
}

} // namespace selvane
