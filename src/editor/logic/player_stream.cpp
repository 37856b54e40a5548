#include "editor/logic/player_stream.h"

#include "audio/pcm_stream.h"

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace selvane {

namespace {

// Frames per libsndfile call on the reader thread.
constexpr std::size_t kReadFrames = 4096;

std::size_t next_power_of_two(std::size_t n)
{
    std::size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

PlayerStream::PlayerStream(const QString& path, double ring_seconds)
    : input_(std::make_unique<SoundInput>(path))
{
    if (!input_->get() || input_->channels() < 1 || input_->rate() < 1)
        return;
    rate_ = input_->rate();
    channels_ = input_->channels();
    frames_ = input_->frames();
    const auto ring_frames = std::max<std::size_t>(std::size_t(double(rate_) * std::max(ring_seconds, 0.1)), kReadFrames * 2);
    ring_.assign(next_power_of_two(ring_frames * std::size_t(channels_)), 0.0f);
    mask_ = ring_.size() - 1;
    block_.resize(kReadFrames * std::size_t(channels_));
    // A header that libsndfile accepts over data it cannot decode must not
    // enable Play: the first block has to come out.
    fill_block();
    ok_ = frames_ == 0 || written_.load() > 0;
}

PlayerStream::~PlayerStream()
{
    halt();
}

double PlayerStream::duration() const
{
    return rate_ > 0 ? double(frames_) / double(rate_) : 0.0;
}

std::size_t PlayerStream::free_samples() const noexcept
{
    return ring_.size() - std::size_t(written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
}

bool PlayerStream::fill_block()
{
    if (at_end_.load(std::memory_order_relaxed))
        return false;
    if (free_samples() < block_.size())
        return true;
    const sf_count_t got = sf_readf_float(input_->get(), block_.data(), sf_count_t(kReadFrames));
    if (got <= 0) {
        at_end_.store(true, std::memory_order_release);
        return false;
    }
    const std::size_t n = std::size_t(got) * std::size_t(channels_);
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    const std::size_t start = std::size_t(w) & mask_;
    const std::size_t first = std::min(n, ring_.size() - start);
    std::memcpy(ring_.data() + start, block_.data(), first * sizeof(float));
    std::memcpy(ring_.data(), block_.data() + first, (n - first) * sizeof(float));
    written_.store(w + n, std::memory_order_release);
    return true;
}

void PlayerStream::reader_loop()
{
    while (!quit_.load(std::memory_order_relaxed)) {
        if (!fill_block())
            return;
        // A full ring holds seconds of sound; the consumer frees a block
        // within a fraction of that, so a short nap keeps it topped up
        // without waking from the audio thread.
        if (free_samples() < block_.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void PlayerStream::restart()
{
    if (!ok_)
        return;
    halt();
    const bool fresh = read_.load() == 0 && !at_end_.load();
    if (!fresh) {
        sf_seek(input_->get(), 0, SEEK_SET);
        written_.store(0);
        read_.store(0);
        at_end_.store(false);
        fill_block();
    }
    quit_.store(false);
    reader_ = std::thread([this] { reader_loop(); });
}

void PlayerStream::halt()
{
    quit_.store(true);
    if (reader_.joinable())
        reader_.join();
}

std::size_t PlayerStream::pull(float* out, std::size_t frames) noexcept
{
    const std::size_t want = frames * std::size_t(channels_);
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::size_t avail = std::size_t(written_.load(std::memory_order_acquire) - r);
    const std::size_t n = std::min(want, avail) / std::size_t(std::max(channels_, 1)) * std::size_t(channels_);
    const std::size_t start = std::size_t(r) & mask_;
    const std::size_t first = std::min(n, ring_.size() - start);
    std::memcpy(out, ring_.data() + start, first * sizeof(float));
    std::memcpy(out + first, ring_.data(), (n - first) * sizeof(float));
    std::fill(out + n, out + want, 0.0f);
    read_.store(r + n, std::memory_order_release);
    return n / std::size_t(std::max(channels_, 1));
}

bool PlayerStream::finished() const noexcept
{
    return at_end_.load(std::memory_order_acquire) && read_.load(std::memory_order_relaxed) == written_.load(std::memory_order_acquire);
}

} // namespace selvane
