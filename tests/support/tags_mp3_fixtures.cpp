#include "support/tags_mp3_fixtures.h"

#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace selvane::test {

QString make_mp3(const QString& dir, const QString& name, Mp3Kind kind, int rate, double seconds)
{
    const QString path = QDir(dir).filePath(name);
    const QString length = QString::number(seconds);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i")};
    if (kind == Mp3Kind::Cbr320)
        args << QStringLiteral("sine=f=440:r=%1:d=%2").arg(rate).arg(length);
    else
        args << QStringLiteral("anoisesrc=r=%1:d=%2:a=0.5,volume='if(lt(t,5),0,1)':eval=frame").arg(rate).arg(length);
    args << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
    if (kind == Mp3Kind::Cbr320)
        args << QStringLiteral("-b:a") << QStringLiteral("320k");
    else
        args << QStringLiteral("-q:a") << QStringLiteral("2");
    if (kind == Mp3Kind::VbrNoXing)
        args << QStringLiteral("-write_xing") << QStringLiteral("0");
    ffmpeg(args << path);
    return path;
}

QString cut_copy(const QString& from, const QString& to, qint64 bytes)
{
    write_file(to, read_file(from).left(bytes));
    return to;
}

Mp3Crate make_mp3_crate(const QString& dir, int cut_rate, int vbr_rate)
{
    Mp3Crate crate;
    crate.cbr = make_mp3(dir, QString::fromUtf8("Intro – Ёлка 🎧 320.mp3"), Mp3Kind::Cbr320, 44100, 10);
    const QString whole = make_mp3(dir, QStringLiteral("whole download.mp3"), Mp3Kind::Cbr320, cut_rate, 60);
    crate.cut = cut_copy(whole, QDir(dir).filePath(QString::fromUtf8("Abgebrochen – Download 320.mp3")), 948000);
    crate.vbr = make_mp3(dir, QString::fromUtf8("Ночь – Café ohne Xing.mp3"), Mp3Kind::VbrNoXing, vbr_rate, 60);
    return crate;
}

bool have_ffprobe()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

namespace {

QString ffprobe_out(const QString& ffprobe, const QStringList& args)
{
    QProcess p;
    p.start(ffprobe, QStringList{QStringLiteral("-v"), QStringLiteral("error")} + args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// "key=value" lines into the value of one key.
QString value_of(const QString& text, const QString& key)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1).trimmed();
    }
    return {};
}

} // namespace

std::optional<Mp3Probe> ffprobe_mp3(const QString& path)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        return std::nullopt;
    Mp3Probe probe;
    const QString format = ffprobe_out(ffprobe, {QStringLiteral("-show_entries"),
                                                 QStringLiteral("format=duration,bit_rate"), QStringLiteral("-of"),
                                                 QStringLiteral("default=noprint_wrappers=1"), path});
    probe.format_seconds = value_of(format, QStringLiteral("duration")).toDouble();
    probe.format_bitrate = value_of(format, QStringLiteral("bit_rate")).toLongLong();
    const QString stream = ffprobe_out(
        ffprobe, {QStringLiteral("-count_packets"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                  QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_packets,sample_rate,bit_rate"),
                  QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    probe.packets = value_of(stream, QStringLiteral("nb_read_packets")).toLongLong();
    probe.sample_rate = value_of(stream, QStringLiteral("sample_rate")).toInt();
    probe.stream_bitrate = value_of(stream, QStringLiteral("bit_rate")).toLongLong();
    if (probe.sample_rate <= 0)
        return probe;
    // Layer III: 1152 samples a frame in MPEG-1 (32 kHz and up), 576 below.
    probe.counted_seconds = double(probe.packets) * (probe.sample_rate >= 32000 ? 1152 : 576) / probe.sample_rate;
    const QString packets =
        ffprobe_out(ffprobe, {QStringLiteral("-select_streams"), QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                              QStringLiteral("packet=size"), QStringLiteral("-of"), QStringLiteral("compact"), path});
    static const QRegularExpression size(QStringLiteral("\\bsize=(\\d+)"));
    double bytes = 0;
    for (const auto& m : size.globalMatch(packets))
        bytes += m.captured(1).toDouble();
    if (probe.counted_seconds > 0)
        probe.packet_kbps = bytes * 8 / probe.counted_seconds / 1000;
    return probe;
}

std::optional<ProbeRates> ffprobe_bitrates(const QString& path)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        return std::nullopt;
    const QString out =
        ffprobe_out(ffprobe, {QStringLiteral("-select_streams"), QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                              QStringLiteral("stream=bit_rate:format=bit_rate"), QStringLiteral("-of"),
                              QStringLiteral("default=noprint_wrappers=1"), path});
    // The stream's line comes first, the format's second.
    QList<qint64> rates;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("bit_rate=")))
            rates << line.mid(9).trimmed().toLongLong();
    }
    return ProbeRates{rates.value(0), rates.value(1)};
}

} // namespace selvane::test
