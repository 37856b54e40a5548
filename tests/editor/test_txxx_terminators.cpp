// TXXX values end before their own terminator in every text encoding.

#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

// The tag area's fixtures, written once by mutagen
// (tests/tags/tools/make_txxx_fixtures.py).
QString tags_data(const char* name)
{
    return QDir::cleanPath(QStringLiteral(SELVANE_TEST_DATA_DIR "/../../tags/data/") + QLatin1String(name));
}

} // namespace

TEST(TxxxTerminators, ValuesWrittenByMutagenCarryNoTrailingNul)
{
    struct Case {
        const char* file;
        TagRecord expected;
    };
    const QList<Case> cases{
        {"txxx_terminated_a.mp3",
         {{"title", QString::fromUtf8("Ночь “Dub”: 🎧")},
          {"energy", "5"},
          {"rg_gain", "-7.30 dB"},
          {"rg_peak", "0.988525"}}},
        {"txxx_terminated_b.mp3", {{"energy", "7"}, {"rg_gain", "+1.05 dB"}}},
    };
    for (const Case& c : cases) {
        const QString path = tags_data(c.file);
        ASSERT_FALSE(test::read_file(path).isEmpty()) << c.file;
        TagRecord got = read_tags(path);
        got.removeIf([](auto it) { return it.value().isEmpty(); });
        EXPECT_EQ(got, c.expected) << c.file;
    }
}

TEST(TxxxTerminators, EnergyFromBytesInEachEncoding)
{
    struct Case {
        const char* name;
        QByteArray body;
    };
    const QList<Case> cases{
        {"Latin-1", test::bytes("\x00"
                                "ENERGY\x00"
                                "5\x00")},
        {"UTF-8", test::bytes("\x03"
                              "ENERGY\x00"
                              "5\x00")},
        {"UTF-8, two terminators", test::bytes("\x03"
                                               "ENERGY\x00"
                                               "5\x00\x00")},
        {"UTF-16", test::bytes("\x01\xFF\xFE"
                               "E\x00N\x00"
                               "E\x00R\x00G\x00Y\x00\x00\x00\xFF\xFE"
                               "5\x00\x00\x00")},
        {"UTF-16BE", test::bytes("\x02\x00"
                                 "E\x00"
                                 "N\x00"
                                 "E\x00"
                                 "R\x00"
                                 "G\x00"
                                 "Y\x00\x00\x00"
                                 "5\x00\x00")},
    };
    const QString dir = test::make_temp_dir(QStringLiteral("txxx"));
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir + QStringLiteral("/Énergie “%1”: Ёж.mp3").arg(++n);
        test::write_file(path, test::id3_tag(4, test::id3_frame("TXXX", c.body, 4)) + test::mp3_audio());
        EXPECT_EQ(read_tags(path).value("energy"), QStringLiteral("5")) << c.name;
    }
}
