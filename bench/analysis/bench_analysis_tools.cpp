// Runs one collection analysis tool over files with a given number of files
// side by side and prints the wall time and the files per minute:
//   bench_analysis_tools analyse|replaygain|compare WORKERS FILE...
// WORKERS 1 is one file after the other; 0 is the application's default.
// The log goes nowhere; analyse and replaygain write the files' tags.
#include "audio/batch_job.h"
#include "audio/tools.h"
#include "editor/logic/analyse_all.h"
#include "editor/logic/platform_compare.h"
#include "editor/logic/replaygain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>
#include <memory>

using namespace selvane;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_analysis_tools analyse|replaygain|compare WORKERS FILE...\n");
        return 2;
    }
    init_FFMPEG();
    const QString tool = args.at(0);
    FileJobOptions options;
    options.workers = args.at(1).toInt();
    const QStringList files = args.mid(2);
    const auto tally = std::make_shared<WriteTally>();
    FileOperation op;
    if (tool == QStringLiteral("analyse"))
        op = analyse_all_operation(tally);
    else if (tool == QStringLiteral("replaygain"))
        op = replaygain_operation(tally, FFMPEG());
    else
        op = compare_operation(std::make_shared<CompareResults>());
    QElapsedTimer timer;
    timer.start();
    const int failed = run_file_job(files, op, [](const QString&) {}, {}, options);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf("%s workers=%d files=%lld failed=%d seconds=%.2f files_per_minute=%.1f\n", qPrintable(tool),
                options.workers, static_cast<long long>(files.size()), failed, seconds,
                60.0 * static_cast<double>(files.size()) / seconds);
    return 0;
}
