// Saves that fit the old tag's room write only that room; the others rewrite
// the file whole and leave room for later saves.
#include "core/region_journal.h"
#include "tags/file_layout.h"
#include "tags/id3v2.h"
#include "tags/tag_file.h"

#include "support/tags_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace selvane;

namespace {

ino_t inode_of(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

// Bytes this process has written so far (all files, all threads).
qint64 bytes_written()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

struct Save {
    bool saved;
    bool same_inode;
    qint64 written;
};

Save save(const QString& path, const TagRecord& record, const Cover& cover)
{
    const ino_t before = inode_of(path);
    const qint64 start = bytes_written();
    const bool saved = save_tags(path, record, cover).saved();
    return {saved, inode_of(path) == before, bytes_written() - start};
}

TagRecord genre(const char* g)
{
    return {{QStringLiteral("title"), QStringLiteral("Ночь")}, {QStringLiteral("genre"), QString::fromUtf8(g)}};
}

} // namespace

TEST(InPlaceSave, Mp3TagThatFitsIsWrittenAloneAndOneThatGrowsLeavesRoom)
{
    const QString dir = test::make_temp_dir(QStringLiteral("in-place"));
    const QString path = QDir(dir).filePath(QStringLiteral("Café – Ночь 🎧.mp3"));
    const QByteArray audio = test::mp3_audio(12000); // about 5 MB
    test::write_file(path, audio);
    const QString link = QDir(dir).filePath(QStringLiteral("also here.mp3"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);

    // Untagged: the whole file is written once, with room to spare.
    Save s = save(path, genre("House"), std::nullopt);
    ASSERT_TRUE(s.saved);
    EXPECT_GE(s.written, audio.size());
    const qint64 size = QFileInfo(path).size();
    EXPECT_GE(size, audio.size() + 2048);

    // The same size, and a little more: only the tag's room (and its journal).
    for (const char* g : {"Trance", "Progressive House, Deep"}) {
        s = save(path, genre(g), std::nullopt);
        ASSERT_TRUE(s.saved);
        EXPECT_TRUE(s.same_inode) << g;
        EXPECT_LT(s.written, 64 * 1024) << g;
        EXPECT_EQ(QFileInfo(path).size(), size) << g;
        EXPECT_EQ(read_tags(path).value(QStringLiteral("genre")), QString::fromUtf8(g));
        EXPECT_TRUE(test::read_file(path).endsWith(audio));
        EXPECT_EQ(test::read_file(link), test::read_file(path)) << "the other name sees the same file";
    }

    // A cover larger than the room: rewritten whole, with new room...
    const Cover cover = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(40000, 'c');
    s = save(path, genre("Techno"), cover);
    ASSERT_TRUE(s.saved);
    EXPECT_GE(s.written, audio.size());
    EXPECT_EQ(test::read_file(link), test::read_file(path)) << "hard links are kept by the whole rewrite too";
    // ... so that the next save of that size goes in place.
    s = save(path, genre("Techno!"), cover);
    ASSERT_TRUE(s.saved);
    EXPECT_TRUE(s.same_inode);
    EXPECT_LT(s.written, 200 * 1024);
    EXPECT_EQ(read_cover(path), cover);
    EXPECT_TRUE(test::read_file(path).endsWith(audio));
    EXPECT_FALSE(QFile::exists(_journal_path(path)));
}

TEST(InPlaceSave, WavTagChunkFitsGrowsWhenLastOrIsAppended)
{
    const QString dir = test::make_temp_dir(QStringLiteral("in-place-wav"));
    const QList<test::Chunk> pcm = test::pcm_chunks(4000);
    const QByteArray small = _build_id3v2({{QStringLiteral("title"), QStringLiteral("Alt")}});
    struct Case {
        const char* name;
        QList<test::Chunk> chunks;
        bool in_place;
    };
    const Case cases[] = {
        {"no tag yet.wav", {pcm[0], pcm[1]}, true},
        {"tag last.wav", {pcm[0], pcm[1], {"id3 ", small}}, true},
        {"tag before audio.wav", {pcm[0], {"id3 ", small}, pcm[1]}, false},
        {"two tags.wav", {pcm[0], {"id3 ", small}, pcm[1], {"ID3 ", small}}, false},
    };
    const TagRecord record{{QStringLiteral("title"), QStringLiteral("Ein längerer Titel – Edit")},
                           {QStringLiteral("artist"), QStringLiteral("Земфира")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(dir).filePath(QString::fromUtf8(c.name));
        test::write_file(path, test::wav_file(c.chunks));
        const Save s = save(path, record, std::nullopt);
        ASSERT_TRUE(s.saved);
        EXPECT_EQ(s.same_inode, c.in_place);
        if (c.in_place) {
            EXPECT_LT(s.written, 64 * 1024);
        }
        const QByteArray out = test::read_file(path);
        EXPECT_EQ(qFromLittleEndian<quint32>(out.constData() + 4), quint32(out.size() - 8));
        EXPECT_TRUE(out.contains(pcm[1].second));
        EXPECT_EQ(read_tags(path).value(QStringLiteral("title")), record.value(QStringLiteral("title")));
        // A second save of the same size never copies the audio again.
        const Save again = save(path, {{QStringLiteral("title"), QStringLiteral("Ein längerer Titel – Dub!")}}, std::nullopt);
        EXPECT_TRUE(again.saved && again.same_inode);
        EXPECT_LT(again.written, 64 * 1024);
    }
}

TEST(InPlaceSave, AFileReplacedInPlaceWhileASaveIsUnderWayIsNotWrittenOver)
{
    // `cp newer.mp3 t.mp3` by another program, which takes no lock, after the
    // save read the file and before it writes: same inode, new content. The
    // newer file stays whole, whether the save would have fitted in place or
    // rewritten the file.
    const QString dir = test::make_temp_dir(QStringLiteral("replaced meanwhile"));
    const QString newer = QDir(dir).filePath(QStringLiteral("newer.mp3"));
    test::write_file(newer, test::mp3_audio(400));
    ASSERT_TRUE(save_tags(newer,
                          {{QStringLiteral("title"), QStringLiteral("Newer title")},
                           {QStringLiteral("genre"), QStringLiteral("Techno")}},
                          QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(3000, 'j'))
                    .saved());
    const QByteArray newer_bytes = test::read_file(newer);
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits);
        const QString path = QDir(dir).filePath(QStringLiteral("Ёлка: «t» 🎧.mp3"));
        test::write_file(path, test::mp3_audio(300));
        ASSERT_TRUE(save_tags(path, genre("House"), std::nullopt).saved());
        const ino_t inode = inode_of(path);
        const TagSaveResult result = update_tags(path, [&](TagRecord& record, Cover& cover) {
            record.insert(QStringLiteral("genre"), QStringLiteral("Deep House"));
            if (!fits)
                cover = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(60000, 'c');
            EXPECT_EQ(QProcess::execute(QStringLiteral("cp"), {newer, path}), 0);
            return std::optional<QString>();
        });
        EXPECT_FALSE(result.saved());
        EXPECT_TRUE(result.text.contains(changed_meanwhile_text())) << result.text.toStdString();
        EXPECT_EQ(inode_of(path), inode);
        EXPECT_TRUE(test::read_file(path) == newer_bytes);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}
