#pragma once

#include "audio/tools.h"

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

// A descriptor that libsndfile reads and writes through callbacks, so it
// stays the caller's: libsndfile 1.2 closes a descriptor handed to
// sf_open_fd when the open fails, whatever it was told. The errno of the
// first failed system call is kept for the message.
//
// A stream opened for reading goes through a buffer of its own: the MPEG
// decoder asks for a frame header and then a frame, some 18,000 small reads
// for a four-minute track, and a system call each cost more than decoding.
// While buffered, the descriptor's offset is always buffer_start plus the
// bytes in the buffer, and `position` lies between the two.
struct FdStream {
    int fd = -1;
    int failed_errno = 0;
    bool buffered = false;
    std::vector<char> buffer;
    std::size_t buffer_len = 0;
    long long buffer_start = 0;
    long long position = 0;
};

// A file opened for reading with libsndfile. This process opens the file
// itself first, so a missing or forbidden file gives the system's reason.
// libsndfile keeps the error of a failed open in one variable for the whole
// process; it is read under the same lock as the open, so workers opening
// files at once each get the reason of their own file. Never throws.
class SoundInput {
public:
    explicit SoundInput(const QString& path);
    ~SoundInput();
    SoundInput(const SoundInput&) = delete;
    SoundInput& operator=(const SoundInput&) = delete;

    sf_private_tag* get() const { return file_; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    long long frames() const { return frames_; }
    int format() const { return format_; }
    // Why the open failed: the path and the reason.
    const QString& error() const { return error_; }
    const FdStream& stream() const { return stream_; }

private:
    sf_private_tag* file_ = nullptr;
    FdStream stream_;
    int rate_ = 0;
    int channels_ = 0;
    long long frames_ = 0;
    int format_ = 0;
    QString error_;
};

// A file read with libsndfile as 64-bit floats at its own rate.
class SoundFileReader {
public:
    // Throws std::runtime_error when the file cannot be opened as audio.
    explicit SoundFileReader(const QString& path);
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    int rate() const { return input_.rate(); }
    int channels() const { return input_.channels(); }
    // The frame count the header gives.
    long long frames() const { return input_.frames(); }
    // A compressed container (FLAC) whose samples are integers of at most 24
    // bits, of a bounded length: decoding is dear, and every sample is exact
    // as a 32-bit float, so a second pass may replay a spool instead of
    // decoding again.
    bool worth_spooling() const { return worth_spooling_; }
    // Delivers every frame from the start, in blocks; throws on a read error.
    void for_each_block(const FrameSink& sink);

private:
    QString path_;
    SoundInput input_;
    bool worth_spooling_ = false;
};

// Writes 16-bit PCM with libsndfile into an open file descriptor (the
// temporary file of an AtomicFile); the container follows the extension of
// `path` (".wav", ".aif", ".aiff", ".flac"), which also names the file in
// error messages. Samples beyond full scale are clipped.
class Pcm16Writer {
public:
    Pcm16Writer(int fd, const QString& path, int rate, int channels);
    ~Pcm16Writer();
    Pcm16Writer(const Pcm16Writer&) = delete;
    Pcm16Writer& operator=(const Pcm16Writer&) = delete;

    void write(const double* interleaved, std::size_t frames); // throws on failure
    void close();                                              // throws on failure

private:
    QString path_;
    FdStream stream_;
    sf_private_tag* file_ = nullptr;
    int channels_;
    std::vector<double> clipped_;
};

// Runs the decode of `source` at `rate` and `channels` and hands the samples
// to `sink` as they arrive. Returns the tool's exit code (-1: killed by a
// signal). Throws when the output is not a whole number of frames.
int decode_blocks(const QString& ffmpeg, const QString& source, int rate, int channels, const FrameSink& sink);

// Feeds the encode: samples go to ffmpeg's standard input as 32-bit floats.
// Its standard error is read along the way into a bounded report.
class EncodeStream {
public:
    EncodeStream(const QString& ffmpeg, int rate, int channels, const QString& bitrate, const QString& destination);
    ~EncodeStream();
    // False once the encoder no longer takes input.
    bool write(const double* interleaved, std::size_t frames);
    // Ends the input and returns the exit code.
    int finish();
    // What the encoder said; complete after finish().
    const FfmpegReport& report() const { return report_; }

private:
    int channels_;
    std::unique_ptr<ToolProcess> proc_;
    FfmpegReport report_;
    bool open_ = true;
};

} // namespace selvane
