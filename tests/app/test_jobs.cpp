#include "gui_support.h"

#include "app/job_runner.h"
#include "app/output_panel.h"
#include "audio/tools.h"
#include "support/test_support.h"

#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace selvane {
namespace {

QString last_line(const app::OutputPanel& out)
{
    return out.log_text().split(QLatin1Char('\n')).last();
}

QList<QPushButton*> job_buttons(app::AppState& s)
{
    QList<QPushButton*> all;
    for (const auto& b : s._all_src_btns)
        all.append(b);
    all << s._norm_btn << s._analyse_btn << s._conv_btn;
    return all;
}

TEST(Log, AppendsFromManyThreadsKeepEachThreadsOrder)
{
    test::GuiWindow w = test::make_window();
    app::OutputPanel& out = w.app->output();
    const auto sink = out.log_sink();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([sink, t] {
            for (int i = 0; i < 200; ++i)
                sink(QStringLiteral("%1:%2\n").arg(t).arg(i));
        });
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(test::wait_until([&] { return out.log_text().count(QLatin1Char('\n')) == 800; }));
    int next[4] = {0, 0, 0, 0};
    for (const QString& line : out.log_text().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const int t = line.section(QLatin1Char(':'), 0, 0).toInt();
        EXPECT_EQ(line.section(QLatin1Char(':'), 1).toInt(), next[t]++);
    }
    EXPECT_TRUE(out._log->isReadOnly());
    out._log_clear();
    EXPECT_EQ(out.log_text(), QString());
}

TEST(JobRunner, RaisingFileGetsItsErrorLineAndTheJobGoesOn)
{
    set_FFMPEG(QString()); // the conversion page's controls stay disabled afterwards
    test::GuiWindow w = test::make_window();
    app::App& a = *w.app;
    app::OutputPanel& out = a.output();
    out.append_now(QStringLiteral("old job\n"));
    std::atomic<bool> release{false};
    a.jobs()._run(
        {QStringLiteral("/x/a.wav"), QStringLiteral("/x/b.wav"), QStringLiteral("/x/c.wav")},
        [&release](const QString& f, const LogSink& log) {
            while (!release)
                QThread::msleep(1);
            if (f.endsWith(QLatin1String("b.wav")))
                throw std::runtime_error("kaputt");
            log(QStringLiteral("  [OK] %1\n").arg(f.section(QLatin1Char('/'), -1)));
            return FileOutcome::Done;
        },
        QStringLiteral("HEADER\n\n"), QStringLiteral("\nFOOTER"));

    // While it runs: every chooser and start button is disabled.
    EXPECT_TRUE(a.state()._running);
    for (QPushButton* b : job_buttons(a.state()))
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_EQ(out._bar->maximum(), 3);
    EXPECT_EQ(out._bar->value(), 0);
    release = true;
    ASSERT_TRUE(test::wait_until([&] { return !a.state()._running; }));
    EXPECT_EQ(out.log_text(), QStringLiteral("HEADER\n\n"
                                             "[1/3]   [OK] a.wav\n"
                                             "[2/3]   [FEHLER] b.wav: kaputt\n"
                                             "[3/3]   [OK] c.wav\n"
                                             "\nFOOTER"));
    EXPECT_EQ(out._bar->value(), 3);
    // Normalisation choosers come back; without ffmpeg the conversion page's do not.
    const auto& src = a.state()._all_src_btns;
    ASSERT_EQ(src.size(), 6);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(src[i]->isEnabled());
    for (int i = 3; i < 6; ++i)
        EXPECT_FALSE(src[i]->isEnabled());
    EXPECT_FALSE(a.state()._conv_btn->isEnabled());
    test::wait_for_workers();
    init_FFMPEG();
}

TEST(Countdown, TicksDownAndStopsWithoutItsLineBreak)
{
    test::GuiWindow w = test::make_window();
    app::OutputPanel& out = w.app->output();
    out._id3_cd_start(QStringLiteral("[1/4] a.mp3"), 30);
    EXPECT_EQ(out.log_text(), QStringLiteral("[1/4] a.mp3  ⏱ 30s\n"));
    EXPECT_TRUE(test::wait_until([&] { return out.log_text().endsWith(QStringLiteral("28s")); }, 4000));
    EXPECT_EQ(out.log_text(), QStringLiteral("[1/4] a.mp3  ⏱ 28s"));
    out._id3_cd_stop();
    out.append_now(QStringLiteral("  ✓ X\n"));
    EXPECT_EQ(out.log_text(), QStringLiteral("[1/4] a.mp3  ✓ X\n"));
    out.append_now(QStringLiteral("next"));
    EXPECT_EQ(last_line(out), QStringLiteral("next"));
    EXPECT_FALSE(out.countdown_pending());
}

TEST(Countdown, StopBeforeTheFirstTickAndDirectTicks)
{
    test::GuiWindow w = test::make_window();
    app::OutputPanel& out = w.app->output();
    out.append_now(QStringLiteral("header line\n"));
    out._id3_cd_start(QStringLiteral("[2/4] b.mp3"), 30);
    out._id3_cd_stop();
    out.append_now(QStringLiteral("  ✓ Y\n"));
    EXPECT_EQ(out.log_text(), QStringLiteral("header line\n[2/4] b.mp3  ✓ Y\n"));

    // Ticks down to 0 and stays there.
    out._id3_cd_start(QStringLiteral("[3/4] c.mp3"), 2);
    ASSERT_TRUE(test::wait_until([&] { return out.log_text().endsWith(QStringLiteral("0s")); }, 4000));
    EXPECT_TRUE(out.log_text().endsWith(QStringLiteral("\n[3/4] c.mp3  ⏱ 0s")));
    EXPECT_FALSE(out.countdown_pending());

    // After a clear the remembered line holds no mark: nothing changes.
    out._log_clear();
    out.append_now(QStringLiteral("fresh\n"));
    out._id3_cd_tick(5);
    out._id3_cd_stop();
    EXPECT_EQ(out.log_text(), QStringLiteral("fresh\n"));
}

} // namespace
} // namespace selvane
