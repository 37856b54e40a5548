#include "audio/batch_job.h"
#include "audio/source_scan.h"
#include "core/atomic_file.h"
#include "i18n/language.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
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
    options.touched = [&](const QString& f) { return QStringList{f, output_of(f)}; };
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

namespace {

// Writes the output of a file (its own path as content) unless it is told to
// fail or to find silence.
struct FakeWriter {
    QString dst;
    QString ext; // the output's extension, empty to keep the source's
    QSet<QString> failing, silent;

    QString output_of(const QString& f) const
    {
        const QString name = QFileInfo(f).fileName();
        return dst + QLatin1Char('/') + (ext.isEmpty() ? name : file_stem(name) + ext);
    }
    FileOutcome operator()(const QString& f, const LogSink& log) const
    {
        if (failing.contains(f)) {
            log(QStringLiteral("  [FEHLER] x: kaputt\n"));
            return FileOutcome::Failed;
        }
        if (silent.contains(f)) {
            log(QStringLiteral("  [SKIP] x\n"));
            return FileOutcome::Skipped;
        }
        test::write_file(output_of(f), f.toUtf8());
        log(QStringLiteral("  [OK] x\n"));
        return FileOutcome::Done;
    }
};

} // namespace

TEST(FileJob, ASecondFileForAnOutputOfThisRunFailsAndOverwritesNothing)
{
    struct Case {
        const char* what;
        QStringList names;                  // below the case's source folder; "B/" puts one in a second folder
        const char* ext;                    // output extension, "" for the source's own
        QStringList failing;                // names whose processing fails, writing nothing
        QStringList silent;                 // names skipped as silence
        bool into_source;                   // the source folder is the destination
        QList<int> clashes;                 // list positions (from 1) refused for a clash
        QList<QPair<int, QString>> outputs; // writer position -> output name
    };
    const bool folds_case =
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
        true;
#else
        false;
#endif
    // clang-format off
    const Case cases[] = {
        {"same stem, two formats, to MP3",
         {"Лето — Track.flac", "Лето — Track.wav", "Café: Intro 🎧.wav"}, ".mp3", {}, {}, false, {2},
         {{1, "Лето — Track.mp3"}, {3, "Café: Intro 🎧.mp3"}}},
        {"one name from two folders, normalised into one",
         {"a 'Déjà vu'.wav", "B/a 'Déjà vu'.wav", "B/b.wav"}, "", {}, {}, false, {2},
         {{1, "a 'Déjà vu'.wav"}, {3, "b.wav"}}},
        {"the first failed or was silent, so nothing clashes",
         {"x.flac", "x.wav", "B/x.wav", "y.flac", "y.wav"}, ".mp3", {"x.flac"}, {"y.flac"}, false, {3},
         {{2, "x.mp3"}, {5, "y.mp3"}}},
        {"a written output is a later file's source",
         {"B/y.wav", "y.wav"}, "", {}, {}, true, {2},
         {{1, "y.wav"}}},
        {"names differing in case only",
         {"Mix.flac", "MIX.wav"}, ".mp3", {}, {}, false, folds_case ? QList<int>{2} : QList<int>{},
         folds_case ? QList<QPair<int, QString>>{{1, "Mix.mp3"}}
                    : QList<QPair<int, QString>>{{1, "Mix.mp3"}, {2, "MIX.mp3"}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int workers : {1, 4}) {
            const QString src = test::make_temp_dir(QStringLiteral("Quelle ёж"));
            QDir(src).mkdir(QStringLiteral("B"));
            FakeWriter writer;
            writer.dst = c.into_source ? src : test::make_temp_dir(QStringLiteral("Ziel"));
            writer.ext = QString::fromUtf8(c.ext);
            QStringList files;
            for (const QString& n : c.names)
                files << src + QLatin1Char('/') + n;
            for (const QString& n : c.failing)
                writer.failing << src + QLatin1Char('/') + n;
            for (const QString& n : c.silent)
                writer.silent << src + QLatin1Char('/') + n;
            for (const QString& f : files)
                test::write_file(f, "source");

            Collected out;
            FileJobOptions options;
            options.workers = workers;
            options.output = [&writer](const QString& f) { return writer.output_of(f); };
            const int failed = run_file_job(files, writer, out.sink(), {}, options);

            EXPECT_EQ(failed, c.clashes.size() + c.failing.size());
            for (int i = 1; i <= files.size(); ++i) {
                const QString f = files.at(i - 1);
                const QString counter = QStringLiteral("[%1/%2] ").arg(i).arg(files.size());
                if (!c.clashes.contains(i)) {
                    EXPECT_FALSE(out.text.contains(
                        counter + QStringLiteral("  [FEHLER] %1: Namenskonflikt").arg(QFileInfo(f).fileName())));
                    continue;
                }
                int writer_pos = 0;
                for (const auto& [pos, name] : c.outputs)
                    if (name.compare(QFileInfo(writer.output_of(f)).fileName(), Qt::CaseInsensitive) == 0)
                        writer_pos = pos;
                ASSERT_GT(writer_pos, 0);
                EXPECT_TRUE(out.text.contains(
                    counter + QStringLiteral("  [FEHLER] %1: Namenskonflikt — %2 wurde in diesem Lauf schon aus %3 "
                                             "geschrieben\n")
                                  .arg(QFileInfo(f).fileName(), QFileInfo(writer.output_of(f)).fileName(),
                                       files.at(writer_pos - 1))))
                    << out.text.toStdString();
            }
            // Every output holds what its first writer wrote, and there are no others.
            QStringList expected_names;
            for (const auto& [pos, name] : c.outputs) {
                expected_names << name;
                EXPECT_EQ(test::read_file(writer.dst + QLatin1Char('/') + name), files.at(pos - 1).toUtf8())
                    << name.toStdString();
            }
            if (!c.into_source) {
                QStringList written = QDir(writer.dst).entryList(QDir::Files);
                written.sort();
                expected_names.sort();
                EXPECT_EQ(written, expected_names);
            }
        }
    }
}

TEST(FolderScan, PartialOutputNames)
{
    const std::pair<const char*, bool> cases[] = {
        {".Лето — Track.part-a1B2c3.mp3", true},
        {".Café: Intro 🎧.part-ZZZZZZ.flac", true},
        {".x.part-000000", true},     // a target without an extension
        {"..part-abcdef.wav", true},  // a base shortened to nothing
        {"x.part-abcdef.wav", false}, // not hidden: a user's own name
        {".x.part-abcde.wav", false}, // five characters
        {".x.part-abc-ef.wav", false},
        {".counterpart-remix1.mp3", false},
        {".x.part-abcdef.tar.gz", false},
        {".hidden.flac", false},
    };
    for (const auto& [name, partial] : cases)
        EXPECT_EQ(is_partial_output_name(QString::fromUtf8(name)), partial) << name;
}

TEST(FolderScan, SkipsPartialOutputsAndFindsCapitalExtensions)
{
    const QString dir = test::make_temp_dir(QStringLiteral("Сборник"));
    for (const char* name : {"TRACK.MP3", "INTRO.WAV", "Ночь: Café 🎧.flac", "Mixed.Mp3", ".Ёж.wav", "cover.JPG"})
        test::write_file(dir + QLatin1Char('/') + QString::fromUtf8(name), "x");
    // An unfinished output as an interrupted run leaves it, next to its target.
    AtomicFile partial(dir + QString::fromUtf8("/Ночь: Café 🎧.wav"));
    ASSERT_TRUE(partial.open());
    ASSERT_TRUE(QFileInfo::exists(partial.temp_path()));

    auto names = [](const QStringList& paths) {
        QStringList out;
        for (const QString& p : paths)
            out << QFileInfo(p).fileName();
        return out;
    };
    // Mixed case counts only where the platform ignores case.
    const QStringList found = QStringList{".Ёж.wav", "INTRO.WAV", "TRACK.MP3", "Ночь: Café 🎧.flac"};
    EXPECT_EQ(names(scan_norm_folder(dir, Qt::CaseSensitive)), found);
    EXPECT_EQ(names(scan_conv_folder(dir, Qt::CaseSensitive)), found);
    EXPECT_EQ(names(scan_conv_folder(dir, Qt::CaseInsensitive)),
              (QStringList{".Ёж.wav", "INTRO.WAV", "Mixed.Mp3", "TRACK.MP3", "Ночь: Café 🎧.flac"}));
}
