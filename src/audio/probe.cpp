#include "audio/probe.h"
#include "core/file_access.h"

#include "audio/tools.h"

#include <QRegularExpression>

namespace selvane {

StreamFacts parse_probe_text(const QString& text)
{
    static const QRegularExpression audio_line(QStringLiteral(R"(^\s*Stream #[^\n]*?: Audio: ([^\n]*)$)"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression hz(QStringLiteral(R"((\d+) Hz)"));
    static const QRegularExpression kbps(QStringLiteral(R"((\d+) kb/s)"));
    static const QRegularExpression mono(QStringLiteral(R"((?<![\w])mono(?![\w]))"),
                                         QRegularExpression::UseUnicodePropertiesOption);

    StreamFacts facts;
    const QRegularExpressionMatch line = audio_line.match(text);
    if (!line.hasMatch())
        return facts;
    const QString stream = line.captured(1);
    bool ok = false;
    if (const auto m = hz.match(stream); m.hasMatch()) {
        const int rate = m.captured(1).toInt(&ok);
        if (ok && rate > 0)
            facts.rate = rate;
    }
    // Opus and Vorbis streams carry no bitrate on their stream line; the
    // input's overall figure on its Duration line stands in for it.
    static const QRegularExpression overall(QStringLiteral(R"(^\s*Duration:[^\n]*?, bitrate: (\d+) kb/s)"),
                                            QRegularExpression::MultilineOption);
    for (const auto& m : {kbps.match(stream), overall.match(text)}) {
        if (!m.hasMatch())
            continue;
        const int bitrate = m.captured(1).toInt(&ok);
        if (ok && bitrate > 0) {
            facts.bitrate = bitrate;
            break;
        }
    }
    facts.channels = mono.match(stream).hasMatch() ? 1 : 2;
    return facts;
}

StreamFacts probe_stream(const QString& ffmpeg, const QString& source)
{
    // ffmpeg exits non-zero here (no output named); only the text matters.
    return parse_probe_text(run_tool(ffmpeg, ffmpeg_args::probe(ready_for_reading(source))).err_text());
}

} // namespace selvane
