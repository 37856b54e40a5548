#pragma once

// MP3 files as ffmpeg's libmp3lame writes them, and what ffprobe reports of
// them (and of other audio files), for the tests of playing time and bit rate.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace selvane::test {

enum class Mp3Kind {
    Cbr320,    // -b:a 320k: an "Info" header and every frame at 320 kbit/s
    Vbr,       // -q:a 2: a "Xing" header counting frames and bytes
    VbrNoXing, // -q:a 2 -write_xing 0: frames of many sizes and no header
};

// `seconds` of stereo audio at `rate` in `dir`/`name`. The VBR kinds start
// with five silent seconds, so their first frames are the smallest and an
// estimate from the first frame comes out far too long. Throws when ffmpeg
// fails.
QString make_mp3(const QString& dir, const QString& name, Mp3Kind kind, int rate, double seconds);

// The first `bytes` of `from` in `to`, as a broken download or a copy cut at
// some byte leaves a file; the Xing header still counts every frame.
QString cut_copy(const QString& from, const QString& to, qint64 bytes);

// The three MP3s whose time or rate readers get wrong, named as a DJ's crate
// names them: ten seconds of CBR 320 (its bytes over its time are 321
// kbit/s), a download cut at byte 948000 of a 60-second CBR 320 file (23.7 s
// behind a header that counts 60 s; at `cut_rate`) and a minute of VBR
// without Xing header (at `vbr_rate`).
struct Mp3Crate {
    QString cbr;
    QString cut;
    QString vbr;
};
Mp3Crate make_mp3_crate(const QString& dir, int cut_rate, int vbr_rate);

// Whether ffprobe is installed, which the comparisons need.
bool have_ffprobe();

// What ffprobe reports of an MP3.
struct Mp3Probe {
    // The demuxer's figures (-show_entries format=duration,bit_rate), which
    // trust a Xing header, and for a VBR file without one estimate from the
    // file's size.
    double format_seconds = -1;
    qint64 format_bitrate = 0; // bit/s
    qint64 stream_bitrate = 0; // bit/s, the stream's own
    int sample_rate = 0;
    // What it counts reading every packet (-count_packets): packets × samples
    // per packet / sample rate, and the packets' bytes over that time.
    qint64 packets = 0;
    double counted_seconds = 0;
    double packet_kbps = 0;
};
// None when ffprobe is not installed.
std::optional<Mp3Probe> ffprobe_mp3(const QString& path);

// Bit rates in bit/s as ffprobe reports them for any audio file, 0 where it
// gives none: the first audio stream's own (an MP4's declared average, a CBR
// MP3's frame rate) and the whole file's bytes over its time. None without
// ffprobe.
struct ProbeRates {
    qint64 stream = 0;
    qint64 format = 0;
};
std::optional<ProbeRates> ffprobe_bitrates(const QString& path);

} // namespace selvane::test
