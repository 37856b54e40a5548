// Dates and tempos as DJs type them, through `selvane-cli tags set`, on a
// file another tagger wrote: stored in the tag's form and read back alike by
// this program, TagLib and mutagen, or refused with nothing written.
#include "support/mutagen_view.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <gtest/gtest.h>

using namespace selvane;
using test::run_cli;

namespace {

// An MP3 as mutagen tags it (ID3v2.4, TDRC with a full date, TBPM).
QString tagged_by_mutagen(const QString& dir, const QString& name)
{
    const QString path = dir + QLatin1Char('/') + name;
    test::write_file(path, test::mp3_audio());
    // The script gets the path as its first argument. The date 2019-05-17 and the tempo 124 set
    // here are what the case table expects wherever an assignment leaves that field alone, so a
    // change here must be carried over there.
    test::run_mutagen(QStringLiteral("import sys\n"
                                     "from mutagen.id3 import ID3, TIT2, TDRC, TBPM\n"
                                     "t = ID3()\n"
                                     "t.add(TIT2(encoding=3, text='Nachtzug'))\n"
                                     "t.add(TDRC(encoding=3, text='2019-05-17'))\n"
                                     "t.add(TBPM(encoding=3, text='124'))\n"
                                     "t.save(sys.argv[1])\n"),
                      {path});
    return path;
}

} // namespace

TEST(TypedValuesCli, TypedDatesAndTemposAreStoredAsTheyAreMeantOrRefused)
{
    struct Case {
        const char* assignment;
        const char* date; // as this program, TagLib's year and mutagen read it after the save
        const char* bpm;
        const char* refusal = nullptr; // set: exit 1, file untouched, this in the output
    };
    // An accepted case names the expected date and tempo, even for the field it does not touch:
    // "bpm=128,5" expects the old date and 128.5. An empty value after the equals sign clears the
    // field. Refused cases leave both null, since nothing reads them.
    const Case cases[] = {
        {"date=17.05.2019", "2019-05-17", "124"},
        {"date=2020/01/31", "2020-01-31", "124"},
        {"date=05/17/2019", "2019-05-17", "124"},
        {"date=2018", "2018", "124"},
        {"date=", "", "124"},
        {"bpm=128,5", "2019-05-17", "128.5"},
        {"bpm=128", "2019-05-17", "128"},
        {"bpm=", "2019-05-17", ""},
        {"date=May 2019", nullptr, nullptr, "Datum „May 2019“ ungültig (erlaubt: JJJJ, TT.MM.JJJJ, JJJJ-MM-TT, JJJJ/MM/TT)"},
        {"date=05/06/2019", nullptr, nullptr, "Datum „05/06/2019“ mehrdeutig, Tag oder Monat?"},
        {"date=2019-05", nullptr, nullptr, "Datum „2019-05“ ungültig"},
        {"bpm=abc", nullptr, nullptr, "Tempo „abc“ ungültig (erlaubt: Zahl über 0 bis 999, etwa 128 oder 128,5)"},
        {"bpm=-5", nullptr, nullptr, "Tempo „-5“ ungültig"},
        {"bpm=99999", nullptr, nullptr, "Tempo „99999“ ungültig"},
        {"bpm=0", nullptr, nullptr, "Tempo „0“ ungültig"},
    };
    const QString dir = test::make_temp_dir();
    for (const Case& c : cases) {
        // The file is built anew under the same name for each case, so what an earlier case saved
        // cannot leak into the next.
        const QString path = tagged_by_mutagen(dir, QStringLiteral("Ёлка – Nachtzug (Extended Mix) 🎧.mp3"));
        const QByteArray before = test::read_file(path);
        // A valid title goes with each assignment: a refused date or tempo must hold back the
        // title as well, and an accepted one must be saved together with it. The path has Cyrillic
        // letters and an emoji although LANG=C is passed, so neither it nor the German messages
        // may suffer from that setting.
        const auto r = run_cli({"tags", "set", path, "title=Nachtzug II", QString::fromUtf8(c.assignment)}, {"LANG=C"});
        if (c.refusal) {
            EXPECT_EQ(r.exit_code, 1) << c.assignment;
            EXPECT_TRUE(r.out.contains(QString::fromUtf8(c.refusal))) << c.assignment << ": " << r.out.toStdString();
            // Comparing the whole file, not just its tags, also catches a rewrite that would leave
            // the same values.
            EXPECT_EQ(test::read_file(path), before) << c.assignment;
            // Skips the checks below, which would need the date and tempo that a refused case does
            // not have.
            continue;
        }
        ASSERT_EQ(r.exit_code, 0) << c.assignment << ": " << r.out.toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.out.contains(QStringLiteral("verworfen"))) << c.assignment << ": " << r.out.toStdString();
        const TagRecord mine = read_tags(path);
        // For a cleared field the expected text is empty; QString treats null and empty as equal,
        // so a key absent from the record passes too.
        EXPECT_EQ(mine.value("date"), QString::fromUtf8(c.date)) << c.assignment;
        EXPECT_EQ(mine.value("bpm"), QString::fromUtf8(c.bpm)) << c.assignment;
        EXPECT_EQ(mine.value("title"), QStringLiteral("Nachtzug II")) << c.assignment;
        const test::TagLibView taglib = test::taglib_read(path);
        // Only the year is compared with TagLib, so both sides are cut to four characters:
        // "2019-05-17" becomes "2019", and a cleared date stays empty.
        EXPECT_EQ(taglib.record.value("date").left(4), QString::fromUtf8(c.date).left(4)) << c.assignment;
        EXPECT_EQ(taglib.record.value("bpm"), QString::fromUtf8(c.bpm)) << c.assignment;
        const auto mutagen = test::mutagen_view(path);
        ASSERT_TRUE(mutagen);
        // Asking for element 0 with a default gives an empty text when mutagen lists no value,
        // which is what the cleared cases expect.
        EXPECT_EQ(test::mutagen_easy(*mutagen, "date").value(0), QString::fromUtf8(c.date)) << c.assignment;
        EXPECT_EQ(test::mutagen_easy(*mutagen, "bpm").value(0), QString::fromUtf8(c.bpm)) << c.assignment;
        EXPECT_EQ(test::mutagen_easy(*mutagen, "title").value(0), QStringLiteral("Nachtzug II")) << c.assignment;
    }
}
