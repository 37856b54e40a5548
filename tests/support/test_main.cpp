#include "support/test_support.h"

#include <QCoreApplication>
#include <QDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Every test runs with a private home folder: settings and credential
    // files of the developer are never read or written.
    const QString home = selvane::test::home_dir();
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    // The library index too lives there, not in the developer's cache.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("USERPROFILE", QFile::encodeName(home));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
