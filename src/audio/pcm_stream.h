#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

struct sf_private_tag;

namespace selvane {

class ToolProcess;

// Receives interleaved frames block by block. The block may be changed in
// place by the receiver.
using FrameSink = std::function<void(double* interleaved, std::size_t frames)>;

// How many frames one block holds on either path.
inline constexpr std::size_t kBlockFrames = 16384;

// A file read with libsndfile as 64-bit floats at its own rate.
class SoundFileReader {
public:
    // Throws std::runtime_error when the file cannot be opened as audio.
    explicit SoundFileReader(const QString& path);
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // A compressed container (FLAC) whose samples are integers of at most 24
    // bits, of a bounded length: decoding is dear, and every sample is exact
    // as a 32-bit float, so a second pass may replay a spool instead of
    // decoding again.
    bool worth_spooling() const { return worth_spooling_; }
    // Delivers every frame from the start, in blocks; throws on a read error.
    void for_each_block(const FrameSink& sink);

private:
    QString path_;
    sf_private_tag* file_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    bool worth_spooling_ = false;
};

// Writes 16-bit PCM with libsndfile into an open file descriptor (the
// temporary file of an AtomicFile); the container follows `extension`
// (".wav", ".aif", ".aiff", ".flac"). Samples beyond full scale are clipped.
class Pcm16Writer {
public:
    Pcm16Writer(int fd, const QString& extension, int rate, int channels);
    ~Pcm16Writer();
    Pcm16Writer(const Pcm16Writer&) = delete;
    Pcm16Writer& operator=(const Pcm16Writer&) = delete;

    void write(const double* interleaved, std::size_t frames); // throws on failure
    void close();                                              // throws on failure

private:
    sf_private_tag* file_ = nullptr;
    int channels_;
    std::vector<double> clipped_;
};

// Runs the decode of `source` at `rate` and `channels` and hands the samples
// to `sink` as they arrive. Returns the tool's exit code (-1: killed by a
// signal). Throws when the output is not a whole number of frames.
int decode_blocks(const QString& ffmpeg, const QString& source, int rate, int channels, const FrameSink& sink);

// Feeds the encode: samples go to ffmpeg's standard input as 32-bit floats.
class EncodeStream {
public:
    EncodeStream(const QString& ffmpeg, int rate, int channels, const QString& bitrate, const QString& destination);
    ~EncodeStream();
    // False once the encoder no longer takes input.
    bool write(const double* interleaved, std::size_t frames);
    // Ends the input and returns the exit code.
    int finish();

private:
    int channels_;
    std::unique_ptr<ToolProcess> proc_;
    bool open_ = true;
};

} // namespace selvane
