// The values of the DJ collections, each in its format's own form: numbers,
// keys, ratings, dates, kinds and locations.
#include "exchange/dj_values.h"

#include <gtest/gtest.h>

namespace selvane {
namespace {

// The three functions treat a half-numeric text differently. leading_whole_number keeps the digits
// in front, so "3/12" gives 3 and "2019-05-01" gives 2019. The two tempo functions want the whole
// text to be a number: "3/12" becomes "0.00" for Rekordbox and an empty text for Traktor, just as
// a tempo of 0 does.
TEST(DjExportValues, NumbersInTheirFormatsForm)
{
    struct Number {
        const char* text;
        const char* whole;
        const char* rekordbox;
        const char* traktor; // empty: no TEMPO element
    };
    // Blanks around a number are ignored and a lone comma counts as the decimal point, so "128,5"
    // is 128.50. With both a comma and a point, as in "1,234.5", the text is no tempo, though its
    // leading number is still 1. "inf" must count as no number, although common number parsers
    // accept it.
    const Number numbers[] = {
        {"3/12", "3", "0.00", ""},
        {"2019-05-01", "2019", "0.00", ""},
        {"", "0", "0.00", ""},
        {"fast", "0", "0.00", ""},
        {"0", "0", "0.00", ""},
        {"128", "128", "128.00", "128.000000"},
        {"127.5", "127", "127.50", "127.500000"},
        {"128,5", "128", "128.50", "128.500000"},
        {" 128.5 ", "128", "128.50", "128.500000"},
        {"128.50", "128", "128.50", "128.500000"},
        {" 07 ", "7", "7.00", "7.000000"},
        {"1,234.5", "1", "0.00", ""},
        {"inf", "0", "0.00", ""},
    };
    for (const Number& n : numbers) {
        SCOPED_TRACE(n.text);
        EXPECT_EQ(leading_whole_number(QString::fromLatin1(n.text)), QLatin1String(n.whole));
        EXPECT_EQ(average_bpm(QString::fromLatin1(n.text)), QLatin1String(n.rekordbox));
        EXPECT_EQ(traktor_bpm(QString::fromLatin1(n.text)), QLatin1String(n.traktor));
    }
}

// Every key in the three spellings DJs tag with, and what Rekordbox and
// Traktor are given for it.
TEST(DjExportValues, TwentyFourKeysInEveryNotation)
{
    struct Key {
        const char* musical;
        const char* camelot;
        const char* open_key; // also Traktor's KEY text
        const char* tonality; // Rekordbox
        int traktor_value;    // MUSICAL_KEY VALUE
    };
    // Traktor's value is the semitone above C, plus 12 for minor: F# is 6, so F#m is 18. Sharps
    // and flats of one pitch share a row's result, as "G#m" gives "Abm", and a lower-case "c#"
    // means minor. Camelot and Open Key numbers run around the same circle from different starts:
    // 8B is 1d, 9B is 2d, and 12B is 5d.
    const Key keys[] = {
        {"C", "8B", "1d", "C", 0},       {"Cm", "5A", "10m", "Cm", 12},  {"C#", "3B", "8d", "Db", 1},
        {"c#", "12A", "5m", "Dbm", 13},  {"D", "10B", "3d", "D", 2},     {"D minor", "7A", "12m", "Dm", 14},
        {"Eb", "5B", "10d", "Eb", 3},    {"D#m", "2A", "7m", "Ebm", 15}, {"E", "12B", "5d", "E", 4},
        {"Em", "9A", "2m", "Em", 16},    {"F", "7B", "12d", "F", 5},     {"Fm", "4A", "9m", "Fm", 17},
        {"Gb", "2B", "7d", "F#", 6},     {"F#m", "11A", "4m", "F#m", 18}, {"G major", "9B", "2d", "G", 7},
        {"Gm", "6A", "11m", "Gm", 19},   {"Ab", "4B", "9d", "Ab", 8},    {"G#m", "1A", "6m", "Abm", 20},
        {"A", "11B", "4d", "A", 9},      {"Am", "8A", "1m", "Am", 21},   {"A#", "6B", "11d", "Bb", 10},
        {"Bbm", "3A", "8m", "Bbm", 22},  {"B", "1B", "6d", "B", 11},     {"Bm", "10A", "3m", "Bm", 23},
    };
    for (const Key& k : keys) {
        for (const char* spelling : {k.musical, k.camelot, k.open_key}) {
            SCOPED_TRACE(spelling);
            const auto key = record_key({{"key", QString::fromUtf8(spelling)}});
            // The key is dereferenced below, so an unread spelling has to end the test here.
            ASSERT_TRUE(key.has_value());
            EXPECT_EQ(rekordbox_tonality(*key), QLatin1String(k.tonality));
            EXPECT_EQ(key->to_open_key(), QLatin1String(k.open_key));
            EXPECT_EQ(traktor_key_value(*key), k.traktor_value);
        }
    }
    // A text that names no key and a record without a key field both give an empty optional, which
    // callers must check before use.
    EXPECT_FALSE(record_key({{"key", "o"}}).has_value());
    EXPECT_FALSE(record_key({}).has_value());
}

TEST(DjExportValues, RatingsDatesAndKinds)
{
    // A star is worth 51, because 255 / 5 = 51, so "4,0" reads as 4 stars and gives 204. A rating
    // above five is not clamped: "6" gives 0, like an empty or unreadable one.
    const std::pair<const char*, int> ratings[] = {{"", 0},    {"1", 51},    {"2", 102}, {"3", 153}, {"4,0", 204},
                                                   {"5", 255}, {"6", 0},     {"x", 0}};
    for (const auto& [text, scaled] : ratings) {
        SCOPED_TRACE(text);
        EXPECT_EQ(rating_255(rating_stars({{"rating", QString::fromLatin1(text)}})), scaled);
    }
    // A missing month or day becomes 1, leading zeros go, and a time after the day is cut off. An
    // impossible month voids the whole date instead of leaving the year, and a two-digit year is
    // refused.
    const std::pair<const char*, const char*> dates[] = {{"2019", "2019/1/1"},       {"2019-05-01", "2019/5/1"},
                                                         {"2019-5", "2019/5/1"},     {"2019-12-31T10:00", "2019/12/31"},
                                                         {"2019-13-01", ""},         {"fast", ""},
                                                         {"", ""},                   {"19", ""}};
    for (const auto& [text, traktor] : dates) {
        SCOPED_TRACE(text);
        EXPECT_EQ(traktor_release_date(QString::fromLatin1(text)), QLatin1String(traktor));
    }
    // The extension decides, whatever its case, and .aif and .aiff share one kind, as do .m4a and
    // .mp4.
    const std::pair<const char*, const char*> kinds[] = {{"a.mp3", "MP3 File"},   {"a.WAV", "WAV File"},
                                                         {"a.flac", "FLAC File"}, {"a.aif", "AIFF File"},
                                                         {"a.aiff", "AIFF File"}, {"a.m4a", "M4A File"},
                                                         {"a.mp4", "M4A File"},   {"a.ogg", "OGG File"}};
    for (const auto& [name, kind] : kinds)
        EXPECT_EQ(rekordbox_kind(QString::fromLatin1(name)), QLatin1String(kind)) << name;
}

TEST(DjExportValues, LocationsAsRekordboxWritesThem)
{
    EXPECT_EQ(file_uri(QString::fromUtf8("/Users/dj/Music/My Track.mp3"), PathForms::MacOS),
              QStringLiteral("file://localhost/Users/dj/Music/My%20Track.mp3"));
    // Escapes are made from UTF-8 bytes, so é takes two (%C3%A9) and the emoji four. Brackets and
    // the plus sign are escaped too, while ~ _ - and the dot stay as they are.
    EXPECT_EQ(file_uri(QString::fromUtf8("/M/Café: Ночь 🎧 (a+b)~_-.mp3"), PathForms::MacOS),
              QStringLiteral("file://localhost/M/Caf%C3%A9%3A%20%D0%9D%D0%BE%D1%87%D1%8C%20%F0%9F%8E%A7%20%28a%2Bb%29~_-.mp3"));
    // Backslashes turn into slashes, and one more slash goes between the host and the drive
    // letter.
    EXPECT_EQ(file_uri(QString::fromUtf8("C:\\Music\\Café Ночь\\My Track.mp3"), PathForms::Windows),
              QStringLiteral("file://localhost/C:/Music/Caf%C3%A9%20%D0%9D%D0%BE%D1%87%D1%8C/My%20Track.mp3"));
    // Only a drive's colon stays; outside Windows a colon and a backslash
    // are parts of a name.
    EXPECT_EQ(file_uri(QStringLiteral("D:\\a:b.mp3"), PathForms::Windows), QStringLiteral("file://localhost/D:/a%3Ab.mp3"));
    EXPECT_EQ(file_uri(QStringLiteral("/Users/dj/C:\\x.mp3"), PathForms::MacOS),
              QStringLiteral("file://localhost/Users/dj/C%3A%5Cx.mp3"));
#ifndef Q_OS_MACOS
    // Outside macOS the name is a fixed text; for macOS the test expects nothing in particular.
    EXPECT_EQ(startup_volume_name(), QStringLiteral("Macintosh HD"));
#endif
}

} // namespace
} // namespace selvane
