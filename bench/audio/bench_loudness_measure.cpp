// Prints the integrated loudness and sample peak of lossless files with more
// decimals than the log lines show, measured the way the analysis does.
#include "audio/loudness.h"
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
            selvane::LoudnessMeter meter(reader.channels(), reader.rate());
            double peak = 0;
            reader.for_each_block([&](double* block, std::size_t frames) {
                meter.add(block, frames);
                peak = std::max(peak, selvane::block_peak(block, frames * static_cast<std::size_t>(reader.channels())));
            });
            std::printf("%s\t%.4f\t%.4f\n", qPrintable(QFileInfo(path).fileName()), meter.integrated(),
                        20 * std::log10(peak));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), e.what());
            status = 1;
        }
    }
    return status;
}
