// The index's blobs read back straight from their bytes give what
// QDataStream gives, and nothing for a blob cut short or with bytes left.
#include "index/index_values.h"

#include <gtest/gtest.h>

using namespace selvane;
using namespace selvane::index_values;

TEST(IndexValues, BlobsReadStraightGiveWhatTheStreamGives)
{
    const QList<TagRecord> records{
        {},
        {{QStringLiteral("title"), QStringLiteral("Niño’s “Dub” – Ночь 🎧")}, {QStringLiteral("bpm"), QStringLiteral("128")}},
        {{QStringLiteral("comment"), QString()}, {QStringLiteral("genre"), QStringLiteral("")},
         {QStringLiteral("album"), QString(300, QChar(0x6771))}},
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
    const QStringList cells{QStringLiteral("MP3"), QStringLiteral("44.1 kHz"), QString(), QStringLiteral("—")};
    EXPECT_EQ(strings_from(blob_of(cells)), cells);
    EXPECT_EQ(strings_from(blob_of(QStringList())), QStringList());
    EXPECT_FALSE(strings_from(blob_of(cells).chopped(2)));
}
