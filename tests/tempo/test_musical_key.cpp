// The one reading and writing of keys: every notation DJs tag with comes to
// one of the 24 keys, and each key is written back in all three.
#include "tags/musical_key.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace selvane;

namespace {

// The 24 keys along the wheel as DJ references print them: musical (sharp
// spelling), Camelot, Open Key.
struct Row {
    const char* musical;
    const char* camelot;
    const char* open_key;
};
constexpr Row kWheel[] = {
    {"C", "8B", "1d"},    {"Am", "8A", "1m"},   {"G", "9B", "2d"},    {"Em", "9A", "2m"},   {"D", "10B", "3d"},
    {"Bm", "10A", "3m"},  {"A", "11B", "4d"},   {"F#m", "11A", "4m"}, {"E", "12B", "5d"},   {"C#m", "12A", "5m"},
    {"B", "1B", "6d"},    {"G#m", "1A", "6m"},  {"F#", "2B", "7d"},   {"D#m", "2A", "7m"},  {"C#", "3B", "8d"},
    {"A#m", "3A", "8m"},  {"G#", "4B", "9d"},   {"Fm", "4A", "9m"},   {"D#", "5B", "10d"},  {"Cm", "5A", "10m"},
    {"A#", "6B", "11d"},  {"Gm", "6A", "11m"},  {"F", "7B", "12d"},   {"Dm", "7A", "12m"},
};

QString camelot_of(const char* text)
{
    const auto key = MusicalKey::parse(QString::fromUtf8(text));
    return key ? key->to_camelot() : QString();
}

} // namespace

TEST(MusicalKey, EveryKeyInEveryNotationReadsAndWritesTheSame)
{
    QSet<int> seen;
    for (const Row& r : kWheel) {
        const auto key = MusicalKey::parse(QString::fromLatin1(r.musical));
        ASSERT_TRUE(key) << r.musical;
        seen.insert(key->index());
        EXPECT_EQ(key->to_musical(), QString::fromLatin1(r.musical));
        EXPECT_EQ(key->to_camelot(), QString::fromLatin1(r.camelot)) << r.musical;
        EXPECT_EQ(key->to_open_key(), QString::fromLatin1(r.open_key)) << r.musical;
        EXPECT_EQ(key->to(KeyNotation::Musical), key->to_musical());
        EXPECT_EQ(key->to(KeyNotation::Camelot), key->to_camelot());
        EXPECT_EQ(key->to(KeyNotation::OpenKey), key->to_open_key());
        // The codes read back as the same key.
        EXPECT_EQ(MusicalKey::parse(QString::fromLatin1(r.camelot)), key) << r.camelot;
        EXPECT_EQ(MusicalKey::parse(QString::fromLatin1(r.open_key)), key) << r.open_key;
    }
    EXPECT_EQ(seen.size(), 24);
    // Open Key n sits at Camelot ((n + 6) mod 12) + 1.
    for (int n = 1; n <= 12; ++n)
        for (bool minor : {false, true})
            EXPECT_EQ(MusicalKey::from_open_key(n, minor).camelot_number(), (n + 6) % 12 + 1) << n;
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(MusicalKey::from_index(i).index(), i);
}

TEST(MusicalKey, SpellingsDjsTagWith)
{
    const std::pair<const char*, const char*> cases[] = {
        // A minor, however it is written.
        {"Am", "8A"}, {"A minor", "8A"}, {"A min", "8A"}, {"Amin", "8A"}, {"A Minor", "8A"}, {"a", "8A"},
        {"am", "8A"}, {" Am\t", "8A"}, {"8A", "8A"}, {"08A", "8A"}, {"8a", "8A"}, {"1m", "8A"}, {"01m", "8A"},
        {"1M", "8A"},
        // E flat minor: flats, sharps and the music signs.
        {"Ebm", "2A"}, {"E♭m", "2A"}, {"D#m", "2A"}, {"D♯m", "2A"}, {"Eb min", "2A"}, {"eb", "2A"}, {"7m", "2A"},
        {"Dbm", "12A"}, {"C#m", "12A"}, {"Abm", "1A"}, {"bb", "3A"}, {"A#m", "3A"},
        // Enharmonic spellings.
        {"Cb", "1B"}, {"B", "1B"}, {"B#", "8B"}, {"E#", "7B"}, {"Fb", "12B"}, {"E#m", "4A"}, {"Cbm", "10A"},
        // Majors with the mode written out, Open Key majors.
        {"F# maj", "2B"}, {"Bb major", "6B"}, {"Gbmaj", "2B"}, {"C", "8B"}, {"1d", "8B"}, {"6d", "1B"},
        {"12d", "7B"}, {"12B", "12B"},
        // No key: empty, the ID3 off-key mark, ambiguous or foreign texts.
        {"", ""}, {"  ", ""}, {"o", ""}, {"H", ""}, {"AM", ""}, {"A m", ""}, {"Am7", ""}, {"Amoll", ""},
        {"13A", ""}, {"0A", ""}, {"8C", ""}, {"008A", ""}, {"8 A", ""}, {"１A", ""}, {"Ä", ""}, {"C##", ""},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(camelot_of(text), QString::fromUtf8(code)) << text;
}

TEST(MusicalKey, TextsInANotationAndNotationNames)
{
    EXPECT_EQ(key_in_notation(QStringLiteral("E♭m"), KeyNotation::Musical), QStringLiteral("D#m"));
    EXPECT_EQ(key_in_notation(QStringLiteral("Am"), KeyNotation::Camelot), QStringLiteral("8A"));
    EXPECT_EQ(key_in_notation(QStringLiteral("8A"), KeyNotation::OpenKey), QStringLiteral("1m"));
    // What is no key stays as it stands.
    EXPECT_EQ(key_in_notation(QStringLiteral("Xm "), KeyNotation::Camelot), QStringLiteral("Xm "));
    EXPECT_EQ(key_in_notation(QString(), KeyNotation::OpenKey), QString());
    for (KeyNotation n : {KeyNotation::Musical, KeyNotation::Camelot, KeyNotation::OpenKey})
        EXPECT_EQ(key_notation_from_name(key_notation_name(n)), n);
    EXPECT_EQ(key_notation_name(KeyNotation::OpenKey), QStringLiteral("openkey"));
    EXPECT_FALSE(key_notation_from_name(u"Camelot"));
    EXPECT_FALSE(key_notation_from_name(u"open key"));
}
