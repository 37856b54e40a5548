// The library index on a drive whose file system keeps no status-change time
// of its own: an exFAT image, mounted as install-deps allows.
#include "core/file_stamp.h"
#include "index/index_refresh.h"
#include "support/mount_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

// A tagger that writes in place and puts the modification time back (an
// option many have): `from` becomes `to`, of the same length.
void tagger_edits_keeping_the_time(const QString& path, const QByteArray& from, const QByteArray& to)
{
    const qsizetype at = test::read_file(path).indexOf(from);
    ASSERT_GE(at, 0);
    test::other_program_writes(path, at, to);
}

} // namespace

TEST(IndexOnExfat, ASameSizeEditThatKeepsTheTimeIsNeverServedFromTheIndex)
{
    test::ExfatDisk disk(64);
    if (!disk.mounted())
        GTEST_SKIP() << disk.skip_reason().toStdString();
    const QString dir = disk.path() + QStringLiteral("/Kiste – Ночь");
    ASSERT_TRUE(QDir().mkpath(dir));
    QStringList files;
    for (const char* name : {"01 Café – House.mp3", "02 Ёлка – House.mp3", "03 🎧 – House.mp3"}) {
        const QString path = dir + QLatin1Char('/') + QString::fromUtf8(name);
        test::write_file(path, test::mp3_audio(40));
        ASSERT_TRUE(save_tags(path, {{QStringLiteral("title"), QString::fromUtf8(name).left(9)},
                                     {QStringLiteral("genre"), QStringLiteral("House")}},
                              std::nullopt)
                        .saved());
        files << path;
    }
    // Told by the file system: the exFAT drive's stamps prove nothing, the
    // temporary folder's do.
    EXPECT_FALSE(keeps_change_time(files[0]));
    EXPECT_TRUE(keeps_change_time(test::make_temp_dir(QStringLiteral("ext"))));
    EXPECT_FALSE(file_stamp(files[0])->proves_unchanged);

    ASSERT_EQ(test::run_cli({QStringLiteral("scan"), dir}).exit_code, 0);
    const auto before = file_stamp(files[1]);
    tagger_edits_keeping_the_time(files[1], "House", "Disco");
    // The edit left the stamp as it was: only the file itself tells.
    EXPECT_EQ(file_stamp(files[1]), before);

    const auto shown = test::run_cli({QStringLiteral("tags"), QStringLiteral("show"), files[1]});
    EXPECT_TRUE(shown.out.contains(QStringLiteral("Disco"))) << shown.out.toStdString();
    const auto found = test::run_cli({QStringLiteral("find"), QStringLiteral("--genre"), QStringLiteral("Disco"), dir});
    EXPECT_EQ(found.exit_code, 0) << found.err.toStdString();
    EXPECT_EQ(found.out.trimmed(), files[1]) << found.out.toStdString();
    const QString csv = test::make_temp_dir(QStringLiteral("csv")) + QStringLiteral("/tags.csv");
    ASSERT_EQ(test::run_cli({QStringLiteral("csv"), QStringLiteral("export"), csv, dir}).exit_code, 0);
    EXPECT_TRUE(test::read_file(csv).contains("Disco"));

    // The window lists what the index holds at once and names these files
    // for its worker to read.
    LibraryIndex index(QDir::homePath() + QStringLiteral("/.cache/selvane/library.sqlite"));
    ASSERT_TRUE(index.usable());
    const IndexRefresh kept = refresh_index(index, files, default_index_readers(), {}, RefreshMode::KeptFirst);
    EXPECT_EQ(kept.unread.size(), files.size());
    EXPECT_EQ(kept.files.size(), files.size());
}
