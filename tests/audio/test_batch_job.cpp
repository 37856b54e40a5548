#include "audio/batch_job.h"
#include "i18n/language.h"
#include "support/test_support.h"

#include <QDir>
#include <QSet>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

struct Collected {
    std::mutex mutex;
    QString text;
    QList<int> progress;
    LogSink sink()
    {
        return [this](const QString& line) {
            std::lock_guard lock(mutex);
            text += line;
        };
    }
};

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Lines of a file in two parts with a pause between, failures and errors by
// name, so interleaving would show.
FileOutcome fake_process(const QString& path, const LogSink& log, int pause_ms)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    log(QStringLiteral("  start %1\n").arg(name));
    sleep_ms(pause_ms);
    if (name.startsWith(QLatin1String("raise")))
        throw std::runtime_error("kaputt");
    log(QStringLiteral("  end %1\n").arg(name));
    return name.startsWith(QLatin1String("fail")) ? FileOutcome::Failed : FileOutcome::Done;
}

} // namespace

TEST(FileJob, SideBySideGivesTheSameLogAndProgressAsOneAfterTheOther)
{
    set_current_lang(QStringLiteral("de"));
    QStringList files;
    for (int i = 0; i < 12; ++i) {
        const char* kind = i == 3 ? "raise" : i == 7 ? "fail" : "ok";
        files << QStringLiteral("/in/%1-%2.wav").arg(QString::fromLatin1(kind)).arg(i);
    }
    std::mt19937 rng(7);
    std::map<QString, int> pauses;
    for (const QString& f : files)
        pauses[f] = static_cast<int>(rng() % 25);

    auto run = [&](int workers, Collected& out) {
        FileJobOptions options;
        options.workers = workers;
        return run_file_job(
            files, [&](const QString& f, const LogSink& log) { return fake_process(f, log, pauses.at(f)); },
            out.sink(), [&](int i) { out.progress << i; }, options);
    };
    Collected serial, parallel;
    EXPECT_EQ(run(1, serial), 2);
    EXPECT_EQ(run(4, parallel), 2);
    EXPECT_EQ(parallel.text, serial.text);
    EXPECT_EQ(parallel.progress, serial.progress);
    EXPECT_EQ(serial.progress, QList<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_TRUE(serial.text.startsWith(QStringLiteral("[1/12]   start ok-0.wav\n  end ok-0.wav\n[2/12] ")));
    EXPECT_TRUE(serial.text.contains(QStringLiteral("[4/12]   start raise-3.wav\n  [FEHLER] raise-3.wav: kaputt\n[5/12] ")));
}

TEST(FileJob, FilesSharingAPathNeverRunAtTheSameTime)
{
    // Four files, two of which write the same output, and one whose output
    // is another file's source: those pairs must run in list order.
    const QStringList files = {QStringLiteral("/a/x.wav"), QStringLiteral("/b/x.wav"), QStringLiteral("/c/y.wav"),
                               QStringLiteral("/out/y.wav")};
    const auto output_of = [](const QString& f) {
        return QStringLiteral("/out/") + f.section(QLatin1Char('/'), -1);
    };
    std::mutex mutex;
    QStringList running;
    QList<QPair<QString, QString>> overlaps; // file, what else was running
    QStringList order;
    const auto process = [&](const QString& f, const LogSink&) {
        {
            std::lock_guard lock(mutex);
            for (const QString& other : running)
                overlaps << qMakePair(f, other);
            running << f;
            order << f;
        }
        sleep_ms(30);
        std::lock_guard lock(mutex);
        running.removeOne(f);
        return FileOutcome::Done;
    };
    Collected out;
    FileJobOptions options;
    options.workers = 4;
    options.touched = source_and_output(output_of);
    EXPECT_EQ(run_file_job(files, process, out.sink(), {}, options), 0);

    for (const auto& [f, other] : overlaps) {
        const QSet<QString> a = {f, output_of(f)};
        const QSet<QString> b = {other, output_of(other)};
        EXPECT_FALSE(a.intersects(b)) << f.toStdString() << " ran beside " << other.toStdString();
    }
    EXPECT_LT(order.indexOf(QStringLiteral("/a/x.wav")), order.indexOf(QStringLiteral("/b/x.wav")));
    EXPECT_LT(order.indexOf(QStringLiteral("/c/y.wav")), order.indexOf(QStringLiteral("/out/y.wav")));
    // y.wav shares nothing with the x files, so it ran beside one of them.
    bool y_overlapped = false;
    for (const auto& [f, other] : overlaps)
        y_overlapped |= f == QStringLiteral("/c/y.wav") || other == QStringLiteral("/c/y.wav");
    EXPECT_TRUE(y_overlapped);
}

TEST(FileJob, EmptyListAndOneWorker)
{
    Collected out;
    EXPECT_EQ(run_file_job({}, [](const QString&, const LogSink&) { return FileOutcome::Done; }, out.sink()), 0);
    EXPECT_TRUE(out.text.isEmpty());
    EXPECT_GE(default_job_workers(), 1);
    EXPECT_LE(default_job_workers(), 4);
}
