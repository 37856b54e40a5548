#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace selvane {

class SoundInput;

// One file streamed for playback: a reader thread decodes it with libsndfile
// as 32-bit float frames into a ring of a few seconds, and the audio
// device's thread takes them out with pull(). Memory stays the size of the
// ring whatever the length of the file; a two-hour mix decoded whole would
// take well over a gigabyte.
//
// One producer (the reader thread) and one consumer (the caller of pull());
// the ring's two positions are atomics, so pull() neither locks nor
// allocates and may run on a real-time audio thread.
class PlayerStream {
public:
    // Opens the file and decodes the first block, so a stream that reports
    // ok() has shown that the file is readable. Never throws for a bad file.
    explicit PlayerStream(const QString& path, double ring_seconds = 2.0);
    ~PlayerStream();
    PlayerStream(const PlayerStream&) = delete;
    PlayerStream& operator=(const PlayerStream&) = delete;

    bool ok() const { return ok_; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    long long frames() const { return frames_; }
    // Frames divided by the sample rate.
    double duration() const;

    // Starts the reader from the first frame of the file (again, after an
    // earlier run). The consumer must not be pulling during the call.
    void restart();
    // Stops the reader thread; pull() then delivers what the ring holds.
    void halt();

    // Fills `frames` interleaved frames of `out`: what the ring holds, and
    // silence for the rest. Returns how many frames came from the file.
    // Real-time safe.
    std::size_t pull(float* out, std::size_t frames) noexcept;
    // The file has been read to its end (or a read failed) and every frame
    // read has been pulled.
    bool finished() const noexcept;

private:
    // Decodes one block into the ring if it has room; false at the end.
    bool fill_block();
    void reader_loop();
    std::size_t free_samples() const noexcept;

    std::unique_ptr<SoundInput> input_;
    bool ok_ = false;
    int rate_ = 0;
    int channels_ = 0;
    long long frames_ = 0;

    std::vector<float> ring_;        // capacity: a power of two, in samples
    std::size_t mask_ = 0;
    std::vector<float> block_;       // the reader's decode buffer
    std::atomic<std::uint64_t> written_{0}; // samples ever written (producer)
    std::atomic<std::uint64_t> read_{0};    // samples ever read (consumer)
    std::atomic<bool> at_end_{false};
    std::atomic<bool> quit_{false};
    std::thread reader_;
};

} // namespace selvane
