/*
 * Stores decoded frames as 32-bit floats in a temporary file and plays them back as doubles
 * through a FrameSink. append() fills the spool and replay() then reads it from the start, both
 * using floats_ as scratch space. A failed write clears usable_ for good, after which append()
 * does nothing and replay() throws.
 */
#include "audio/sample_spool.h"

#include "core/atomic_file.h"
#include "i18n/catalogue.h"

#include <QDir>

#include <stdexcept>

namespace selvane {

namespace {

// "Lesefehler: …" in the interface language, as the file readers word it.
[[noreturn]] void throw_read_error(const char* why_key)
{
    throw std::runtime_error(
        (_(QStringLiteral("log_read_error")) + QStringLiteral(": ") + _(QString::fromLatin1(why_key))).toStdString());
}

} // namespace

std::unique_ptr<SampleSpool> SampleSpool::create(int channels)
{
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<SampleSpool> spool(new SampleSpool(channels));
    spool->file_.setFileTemplate(QDir(QDir::tempPath()).filePath(QStringLiteral("selvane-spool-XXXXXX")));
    if (channels <= 0 || !spool->file_.open())
        return nullptr;
    // QTemporaryFile replaces the XXXXXX of the template on opening, so the real name is known
    // only now.
    note_pending_temp_file(spool->file_.fileName());
    return spool;
}

SampleSpool::~SampleSpool()
{
    forget_pending_temp_file(file_.fileName());
}

void SampleSpool::append(const double* interleaved, std::size_t frames)
{
    if (!usable_)
        return;
    const std::size_t n = frames * static_cast<std::size_t>(channels_);
    floats_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        floats_[i] = static_cast<float>(interleaved[i]);
    const auto bytes = static_cast<qint64>(n * sizeof(float));
    if (file_.write(reinterpret_cast<const char*>(floats_.data()), bytes) != bytes) {
        usable_ = false;
        // Give the space back at once.
        file_.resize(0);
    }
}

void SampleSpool::replay(const FrameSink& sink)
{
    // QFile buffers writes, so a full disk may show up only at this flush, after every append()
    // seemed to succeed.
    if (!usable_ || !file_.flush() || !file_.seek(0))
        throw_read_error("log_spool_unreadable");
    const std::size_t block = kBlockFrames * static_cast<std::size_t>(channels_);
    floats_.resize(block);
    doubles_.resize(block);
    const qint64 frame_bytes = static_cast<qint64>(sizeof(float)) * channels_;
    for (;;) {
        const qint64 got = file_.read(reinterpret_cast<char*>(floats_.data()), frame_bytes * qint64(kBlockFrames));
        if (got < 0)
            throw_read_error("log_spool_unreadable");
        if (got == 0)
            break;
        // A file cut inside a frame is refused: in stereo, 20 bytes are 2 frames of 8 and a rest
        // of 4.
        if (got % frame_bytes != 0)
            throw_read_error("log_spool_incomplete");
        const auto frames = static_cast<std::size_t>(got / frame_bytes);
        const std::size_t n = frames * static_cast<std::size_t>(channels_);
        for (std::size_t i = 0; i < n; ++i)
            doubles_[i] = floats_[i];
        sink(doubles_.data(), frames);
    }
}

} // namespace selvane
