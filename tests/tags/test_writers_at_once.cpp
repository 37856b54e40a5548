// Two writers of one file: their edits both survive, and a file removed or
// renamed while its tag is written is not brought back.

#include "core/atomic_file.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace selvane;

TEST(WritersAtOnce, TwoCommandLinesOverTheSameFilesKeepBothEdits)
{
    const QString dir = test::make_temp_dir();
    QStringList files;
    for (int i = 0; i < 100; ++i) {
        const QString path = QDir(dir).filePath(QStringLiteral("Track %1 – Ünï «Mix».mp3").arg(i, 3, 10, QChar('0')));
        test::write_file(path, test::mp3_audio(2));
        ASSERT_EQ(write_tags(path, {{"title", QStringLiteral("T%1").arg(i)}}, test::png_image()), SAVED_TEXT);
        files << path;
    }
    // Side by side, each setting its own field in every file.
    QProcess publisher;
    QProcess composer;
    publisher.start(QStringLiteral(SELVANE_CLI_PATH), QStringList{"tags", "set"} + files + QStringList{"publisher=A"});
    composer.start(QStringLiteral(SELVANE_CLI_PATH), QStringList{"tags", "set"} + files + QStringList{"composer=B"});
    ASSERT_TRUE(publisher.waitForFinished(120000));
    ASSERT_TRUE(composer.waitForFinished(120000));
    EXPECT_EQ(publisher.exitCode(), 0) << publisher.readAllStandardOutput().toStdString();
    EXPECT_EQ(composer.exitCode(), 0) << composer.readAllStandardOutput().toStdString();
    int both = 0;
    for (int i = 0; i < files.size(); ++i) {
        const TagRecord record = read_tags(files[i]);
        both += record.value("publisher") == "A" && record.value("composer") == "B" &&
                record.value("title") == QStringLiteral("T%1").arg(i) && read_cover(files[i]) == test::png_image();
    }
    EXPECT_EQ(both, 100);
}

TEST(WritersAtOnce, SlowWritersTakeTurns)
{
    // Two writers whose reading and changing takes a while, over the same
    // files at the same time: without the lock each would write back what it
    // read before the other's save.
    const QString dir = test::make_temp_dir();
    QStringList files;
    for (int i = 0; i < 12; ++i) {
        const QString path = QDir(dir).filePath(QStringLiteral("Slow %1 – Медленно.mp3").arg(i));
        test::write_file(path, test::mp3_audio());
        files << path;
    }
    const auto writer = [&](const QString& key) {
        for (const QString& path : files) {
            const TagSaveResult result = update_tags(path, [&](TagRecord& record, Cover&) {
                QThread::msleep(5);
                record.insert(key, "x");
                return std::optional<QString>();
            });
            EXPECT_TRUE(result.saved()) << result.text.toStdString();
        }
    };
    std::thread first(writer, QStringLiteral("publisher"));
    std::thread second(writer, QStringLiteral("composer"));
    first.join();
    second.join();
    for (const QString& path : files) {
        const TagRecord record = read_tags(path);
        EXPECT_EQ(record.value("publisher"), "x") << path.toStdString();
        EXPECT_EQ(record.value("composer"), "x") << path.toStdString();
    }
}

TEST(WritersAtOnce, AFileRemovedOrRenamedWhileWrittenIsNotBroughtBack)
{
    const QString dir = test::make_temp_dir();
    const QString path = QDir(dir).filePath(QStringLiteral("Night: 'Edit' 🎧.mp3"));
    test::write_file(path, test::mp3_audio());
    ASSERT_EQ(write_tags(path, {{"title", "Old"}}, std::nullopt), SAVED_TEXT);
    const QByteArray old_bytes = test::read_file(path);

    // Another program renames the file between the read and the write.
    const QString moved = QDir(dir).filePath(QStringLiteral("Moved – Перемещён.mp3"));
    TagSaveResult result = update_tags(path, [&](TagRecord& record, Cover&) {
        record.insert("title", "New");
        EXPECT_TRUE(QFile::rename(path, moved));
        return std::optional<QString>();
    });
    EXPECT_FALSE(result.saved());
    EXPECT_EQ(result.text.toStdString(), (ERROR_PREFIX + path + ": " + CHANGED_WHILE_WRITTEN).toStdString());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(test::read_file(moved), old_bytes);

    // And removes it.
    result = update_tags(moved, [&](TagRecord& record, Cover&) {
        record.insert("title", "New");
        EXPECT_TRUE(QFile::remove(moved));
        return std::optional<QString>();
    });
    EXPECT_FALSE(result.saved());
    EXPECT_FALSE(QFile::exists(moved));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());

    // Another file put in its place meanwhile is not replaced either.
    test::write_file(path, old_bytes);
    result = update_tags(path, [&](TagRecord&, Cover&) {
        QFile::remove(path);
        test::write_file(path, "not the file that was read");
        return std::optional<QString>();
    });
    EXPECT_FALSE(result.saved());
    EXPECT_EQ(test::read_file(path), QByteArray("not the file that was read"));
}

TEST(WritersAtOnce, ACommitReplacesOnlyTheFileItWasMadeFrom)
{
    const QString dir = test::make_temp_dir();
    const QString path = QDir(dir).filePath(QStringLiteral("Ziel – Цель.wav"));
    test::write_file(path, "old");
    const auto identity = file_identity(path);
    ASSERT_TRUE(identity);
    AtomicFile file(path);
    file.expect_identity(*identity);
    ASSERT_TRUE(file.open());
    file.device()->write("new");
    ASSERT_TRUE(QFile::remove(path));
    QString error;
    EXPECT_FALSE(file.commit(&error));
    EXPECT_EQ(error, path + ": " + CHANGED_WHILE_WRITTEN);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}
