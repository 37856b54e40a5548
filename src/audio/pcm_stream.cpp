#include "audio/pcm_stream.h"

#include "audio/tools.h"

#include <QFile>
#include <QtEndian>

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace selvane {

namespace {

std::runtime_error sndfile_error(const QString& what, SNDFILE* file)
{
    return std::runtime_error(QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sf_strerror(file))).toStdString());
}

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

SoundFileReader::SoundFileReader(const QString& path) : path_(path)
{
    SF_INFO info{};
#ifdef Q_OS_WIN
    file_ = sf_wchar_open(reinterpret_cast<const wchar_t*>(path.utf16()), SFM_READ, &info);
#else
    file_ = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
#endif
    if (!file_)
        throw sndfile_error(QStringLiteral("Datei nicht lesbar"), nullptr);
    rate_ = info.samplerate;
    channels_ = info.channels;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    // Up to 512 MiB of spool (about 50 minutes of stereo at 44.1 kHz): the
    // temporary folder may live in memory.
    constexpr sf_count_t kMaxSpoolBytes = sf_count_t(512) << 20;
    worth_spooling_ = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC &&
                      (sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24) &&
                      info.frames > 0 && info.frames * info.channels * 4 <= kMaxSpoolBytes;
}

SoundFileReader::~SoundFileReader()
{
    if (file_)
        sf_close(file_);
}

void SoundFileReader::for_each_block(const FrameSink& sink)
{
    if (sf_seek(file_, 0, SEEK_SET) < 0)
        throw sndfile_error(QStringLiteral("Datei nicht lesbar"), file_);
    std::vector<double> block(kBlockFrames * static_cast<std::size_t>(channels_));
    for (;;) {
        const sf_count_t got = sf_readf_double(file_, block.data(), static_cast<sf_count_t>(kBlockFrames));
        if (got <= 0)
            break;
        sink(block.data(), static_cast<std::size_t>(got));
    }
    if (sf_error(file_) != SF_ERR_NO_ERROR)
        throw sndfile_error(QStringLiteral("Lesefehler"), file_);
}

Pcm16Writer::Pcm16Writer(int fd, const QString& extension, int rate, int channels) : channels_(channels)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = container_of(extension) | SF_FORMAT_PCM_16;
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file_)
        throw sndfile_error(QStringLiteral("Datei nicht schreibbar"), nullptr);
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
    clipped_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        clipped_[i] = std::clamp(interleaved[i], -1.0, 1.0);
    const auto n = static_cast<sf_count_t>(frames);
    if (sf_writef_double(file_, clipped_.data(), n) != n)
        throw sndfile_error(QStringLiteral("Schreibfehler"), file_);
}

void Pcm16Writer::close()
{
    SNDFILE* file = file_;
    file_ = nullptr;
    sf_write_sync(file);
    if (sf_close(file) != 0)
        throw std::runtime_error("Schreibfehler beim Abschließen der Datei");
}

int decode_blocks(const QString& ffmpeg, const QString& source, int rate, int channels, const FrameSink& sink)
{
    ToolProcess proc(ffmpeg, ffmpeg_args::decode(source, rate, channels), ToolStreams{false, true, false});
    const std::size_t frame_bytes = sizeof(float) * static_cast<std::size_t>(channels);
    const qint64 chunk = static_cast<qint64>(kBlockFrames * frame_bytes);
    QByteArray pending;
    std::vector<double> block;
    for (;;) {
        const QByteArray bytes = proc.read_some(chunk);
        if (bytes.isEmpty())
            break;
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
    if (code == 0 && !pending.isEmpty())
        throw std::runtime_error("Dekodierte Daten sind keine ganze Zahl von Frames");
    return code;
}

EncodeStream::EncodeStream(const QString& ffmpeg, int rate, int channels, const QString& bitrate,
                           const QString& destination)
    : channels_(channels),
      proc_(std::make_unique<ToolProcess>(ffmpeg, ffmpeg_args::encode(rate, channels, bitrate, destination),
                                          ToolStreams{true, false, false}))
{
}

EncodeStream::~EncodeStream() = default;

bool EncodeStream::write(const double* interleaved, std::size_t frames)
{
    if (!open_)
        return false;
    const std::size_t count = frames * static_cast<std::size_t>(channels_);
    QByteArray bytes(static_cast<qsizetype>(count * sizeof(float)), Qt::Uninitialized);
    auto* raw = reinterpret_cast<uchar*>(bytes.data());
    for (std::size_t i = 0; i < count; ++i)
        qToLittleEndian<float>(static_cast<float>(interleaved[i]), raw + i * sizeof(float));
    open_ = proc_->write(bytes.constData(), bytes.size());
    return open_;
}

int EncodeStream::finish()
{
    proc_->close_stdin();
    return proc_->wait();
}

} // namespace selvane
