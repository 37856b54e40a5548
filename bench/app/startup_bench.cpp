// Start-up time of the application: from starting the process to the first
// painted frame of the main window, as the application itself reports it
// (SELVANE_STARTUP_PROBE). Runs the real executable several times and prints
// the median, minimum and maximum. The display is whatever the environment
// gives (an X server through DISPLAY, or QT_QPA_PLATFORM=offscreen).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SELVANE_STARTUP_PROBE"), QStringLiteral("1"));
    env.insert(QStringLiteral("HOME"), home.path());

    std::vector<double> ms;
    for (int i = 0; i < runs + 1; ++i) {
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral(SELVANE_APP_PATH), {});
        bool seen = false;
        double at = 0;
        while (p.waitForReadyRead(10000)) {
            if (p.readAllStandardOutput().contains("first-frame")) {
                at = static_cast<double>(t.nsecsElapsed()) / 1e6;
                seen = true;
                break;
            }
        }
        p.waitForFinished(10000);
        if (!seen) {
            std::fprintf(stderr, "run %d: no first frame reported\n%s\n", i, p.readAllStandardError().constData());
            return 1;
        }
        if (i > 0) // the first run warms the file cache
            ms.push_back(at);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("start-up to first frame over %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n", runs,
                ms[ms.size() / 2], ms.front(), ms.back());
    return 0;
}
