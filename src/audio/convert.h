#pragma once

#include "audio/log_sink.h"
#include "audio/normalize.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace selvane {

// The conversion page's choices.
const QStringList& CONV_FORMATS(); // "MP3", "WAV", "FLAC"
const QList<int>& BITRATES();      // kbit/s

// The extension (".mp3") and the log's info text ("320 kbps", "PCM 16-bit",
// "FLAC") of a format of CONV_FORMATS.
QString conv_extension(const QString& fmt);
QString conv_info(const QString& fmt, int bitrate);

// The path convert_audio writes for src: dst_dir / (stem + extension).
QString convert_output_path(const QString& src, const QString& dst_dir, const QString& fmt);

// Converts src with ffmpeg into dst_dir / (stem of src + the format's
// extension) and logs one line. ffmpeg writes a temporary file beside the
// destination, which replaces the destination only after exit status 0.
// Throws when ffmpeg cannot be started or the result cannot be moved into
// place.
FileOutcome convert_audio(const QString& src, const QString& dst_dir, const QString& fmt, int bitrate,
                          const LogSink& log);

} // namespace selvane
