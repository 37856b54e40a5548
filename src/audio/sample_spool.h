#pragma once

#include "audio/pcm_stream.h"

#include <QTemporaryFile>

#include <memory>
#include <vector>

namespace selvane {

// Decoded samples kept for a second pass, in a temporary file of the system's
// temporary folder (never in memory, never beside the user's files), as 32-bit
// floats: only for sources whose samples are exact in that form, so a replay
// delivers the very values the first decode did.
class SampleSpool {
public:
    // Nothing when no temporary file can be made.
    static std::unique_ptr<SampleSpool> create(int channels);
    ~SampleSpool();
    SampleSpool(const SampleSpool&) = delete;
    SampleSpool& operator=(const SampleSpool&) = delete;

    // Keeps a block; on a write failure (a full disk) the spool gives up
    // quietly and usable() turns false, so the caller decodes again instead.
    void append(const double* interleaved, std::size_t frames);
    bool usable() const { return usable_; }

    // Delivers every kept frame in blocks. Only call when usable(); a read
    // error part-way throws, as a failed decode would.
    void replay(const FrameSink& sink);

private:
    explicit SampleSpool(int channels) : channels_(channels) {}

    QTemporaryFile file_;
    int channels_;
    bool usable_ = true;
    std::vector<float> floats_;
    std::vector<double> doubles_;
};

} // namespace selvane
