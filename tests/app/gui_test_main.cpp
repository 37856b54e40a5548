#include "editor/file_panel.h"
#include "gui_support.h"
#include "support/test_support.h"

#include <QApplication>
#include <QDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// A load's reads run on a worker that outlives its window; the next test,
// and the end of the process, wait for it.
class SettleLoads : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        selvane::test::wait_until([] { return selvane::app::FilePanel::live_reads() == 0; });
    }
};

} // namespace

// Like the shared test main, with a QApplication so widgets can exist.
int main(int argc, char** argv)
{
    const QString home = selvane::test::home_dir();
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    // The library index too lives there, not in the developer's cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("USERPROFILE", QFile::encodeName(home));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SettleLoads);
    return RUN_ALL_TESTS();
}
