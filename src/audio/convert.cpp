#include "audio/convert.h"

#include "i18n/catalogue.h"
#include "audio/loudness.h"
#include "audio/normalize.h"
#include "audio/source_scan.h"
#include "audio/tools.h"
#include "core/atomic_file.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace selvane {

const QStringList& CONV_FORMATS()
{
    static const QStringList list{QStringLiteral("MP3"), QStringLiteral("WAV"), QStringLiteral("FLAC")};
    return list;
}

const QList<int>& BITRATES()
{
    static const QList<int> list{64, 96, 128, 192, 256, 320};
    return list;
}

QString conv_extension(const QString& fmt)
{
    if (!CONV_FORMATS().contains(fmt))
        throw std::invalid_argument("unknown format " + fmt.toStdString());
    return QLatin1Char('.') + fmt.toLower();
}

QString conv_info(const QString& fmt, int bitrate)
{
    if (fmt == QStringLiteral("MP3"))
        return QStringLiteral("%1 kbps").arg(bitrate);
    if (fmt == QStringLiteral("WAV"))
        return QStringLiteral("PCM 16-bit");
    return fmt;
}

namespace {

QStringList conversion_args(const QString& src, const QString& fmt, int bitrate, const QString& out)
{
    if (fmt == QStringLiteral("MP3"))
        return ffmpeg_args::to_mp3(src, QString::number(bitrate) + QLatin1Char('k'), out);
    if (fmt == QStringLiteral("WAV"))
        return ffmpeg_args::to_wav(src, out);
    return ffmpeg_args::to_flac(src, out);
}

} // namespace

QString convert_output_path(const QString& src, const QString& dst_dir, const QString& fmt)
{
    return QDir(dst_dir).filePath(file_stem(QFileInfo(src).fileName()) + conv_extension(fmt));
}

FileOutcome convert_audio(const QString& src, const QString& dst_dir, const QString& fmt, int bitrate,
                          const LogSink& log)
{
    const QString name = QFileInfo(src).fileName();
    const QString out_path = convert_output_path(src, dst_dir, fmt);
    const QString out_name = QFileInfo(out_path).fileName();
    AtomicFile out(out_path);
    QString error;
    if (!out.open(&error))
        throw std::runtime_error((_(QStringLiteral("log_file_not_writable")) + QStringLiteral(": ") + error).toStdString());

    const QString ffmpeg = FFMPEG();
    ToolProcess run(ffmpeg, conversion_args(src, fmt, bitrate, out.temp_path()), ToolStreams{false, false, true});
    const int code = run.wait();
    FfmpegReport report;
    report.feed(run.take_stderr());
    report.finish();
    // ffmpeg may exit 0 although the disk filled up while it wrote; its own
    // last progress figure is the length the output must have.
    if (const auto fault = ffmpeg_output_fault(code, report, ffmpeg, out.temp_path(), report.last_time())) {
        log(failure_line(name, _(QStringLiteral("log_conversion_failed"), {{QStringLiteral("err"), *fault}})));
        return FileOutcome::Failed;
    }
    if (!carry_tags_or_log(src, out.temp_path(), name, log))
        return FileOutcome::Failed;
    if (!out.commit(&error))
        throw std::runtime_error((_(QStringLiteral("log_file_not_writable")) + QStringLiteral(": ") + error).toStdString());
    log(_(QStringLiteral("log_line_converted"), {{QStringLiteral("name"), name},
                                                 {QStringLiteral("out"), out_name},
                                                 {QStringLiteral("info"), conv_info(fmt, bitrate)}}));
    return FileOutcome::Done;
}

} // namespace selvane
