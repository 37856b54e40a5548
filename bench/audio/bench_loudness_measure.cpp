// Prints the integrated loudness and sample peak of lossless files with more
// decimals than the log lines show, measured the way the analysis does.
#include "audio/measure.h"
#include "audio/pcm_stream.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    for (const QString& path : QCoreApplication::arguments().mid(1)) {
        try {
            selvane::SoundFileReader reader(path);
            const selvane::Measurement m = selvane::measure_reader(reader);
            std::printf("%s\t%.4f\t%.4f\n", qPrintable(QFileInfo(path).fileName()), m.loudness,
                        20 * std::log10(m.raw_peak));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), e.what());
            status = 1;
        }
    }
    return status;
}
