// The index's blobs read back straight from their bytes give what
// QDataStream gives, and nothing for a blob cut short or with bytes left.
#include "index/index_values.h"

#include <QDir>

#include <gtest/gtest.h>

#include <set>

using namespace selvane;
using namespace selvane::index_values;

TEST(IndexValues, BlobsReadStraightGiveWhatTheStreamGives)
{
    const QList<TagRecord> records{
        {},
        {{QStringLiteral("title"), QStringLiteral("Niño’s “Dub” – Ночь 🎧")}, {QStringLiteral("bpm"), QStringLiteral("128")}},
        {{QStringLiteral("comment"), QString()}, {QStringLiteral("genre"), QStringLiteral("")},
         {QStringLiteral("album"), QString(300, QChar(0x6771))}},
        // Keys the program knows beside keys of the same length or prefix.
        {{QStringLiteral("key"), QStringLiteral("8A")}, {QStringLiteral("kex"), QStringLiteral("?")},
         {QStringLiteral("titles"), QStringLiteral("t")}, {QStringLiteral("_mb_albumid"), QStringLiteral("x")},
         {QStringLiteral("rg_peak"), QStringLiteral("0.98")}},
    };
    for (const TagRecord& record : records) {
        const QByteArray blob = blob_of(record);
        const auto straight = record_from(blob);
        ASSERT_TRUE(straight);
        EXPECT_EQ(*straight, record);
        EXPECT_EQ(straight->value(QStringLiteral("comment")).isNull(), record.value(QStringLiteral("comment")).isNull());
        EXPECT_EQ(straight, from_blob<TagRecord>(blob));
        if (!blob.isEmpty() && !record.isEmpty()) {
            for (const QByteArray& broken : {blob.left(blob.size() - 1), blob + QByteArray("x", 1), blob.left(5)})
                EXPECT_FALSE(record_from(broken)) << broken.toHex().toStdString();
        }
    }
    // Read one after another sharing repeated texts: each still reads back
    // as written, a repeat shares the first one's characters.
    TextShare share;
    QList<TagRecord> many;
    for (int i = 0; i < 2000; ++i)
        many.append({{QStringLiteral("genre"), i % 3 ? QStringLiteral("Techno") : QStringLiteral("House")},
                     {QStringLiteral("bpm"), QString::number(120 + i % 7)},
                     {QStringLiteral("title"), QStringLiteral("Track %1 – Ночь").arg(i)},
                     {QStringLiteral("comment"), QString(i % 50 + 1, QChar(u'a' + i % 26))}});
    QList<TagRecord> read_back;
    std::set<const QChar*> genres;
    for (const TagRecord& record : many) {
        const auto read = record_from(blob_of(record), &share);
        ASSERT_TRUE(read);
        ASSERT_EQ(*read, record);
        read_back << *read;
        genres.insert(read->value(QStringLiteral("genre")).constData());
    }
    // Two genres over 2,000 records: held a few times, not once per record.
    EXPECT_LT(genres.size(), 100u);
    const QStringList cells{QStringLiteral("MP3"), QStringLiteral("44.1 kHz"), QString(), QStringLiteral("—")};
    EXPECT_EQ(strings_from(blob_of(cells)), cells);
    EXPECT_EQ(strings_from(blob_of(QStringList())), QStringList());
    EXPECT_FALSE(strings_from(blob_of(cells).chopped(2)));
}

TEST(IndexValues, KeysAreThePathsCleanedAndMadeAbsolute)
{
    const QString here = QDir::currentPath();
    for (const QString& path :
         {QStringLiteral("/m/Café/a.mp3"), QStringLiteral("/m//a.mp3"), QStringLiteral("/m/./a.mp3"),
          QStringLiteral("/m/x/../a.mp3"), QStringLiteral("/m/a.mp3/"), QStringLiteral("/m/.hidden/..a.mp3"),
          QStringLiteral("/m/a.mp3/."), QStringLiteral("/"), QStringLiteral("//server/share/a.mp3"),
          QStringLiteral("/m/back\\slash.mp3"), QStringLiteral("a.mp3"), QStringLiteral("./x/../a.mp3")}) {
        const QString absolute = QDir::isAbsolutePath(path) ? path : here + QLatin1Char('/') + path;
        EXPECT_EQ(index_key(path), QDir::cleanPath(absolute)) << qPrintable(path);
    }
}
