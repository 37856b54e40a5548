// The one reading of a typed or imported rating.
#include "tags/rating_input.h"

#include <gtest/gtest.h>

#include <optional>

using namespace selvane;

// The outer optional tells a refusal apart from an empty input: blanks give an accepted empty
// string, while "0" gives nothing. A fraction passes when it is all zeros after one point or
// comma, so "4.00" becomes "4" but "4." is refused.
TEST(RatingInput, CanonicalDigitEmptyOrRefused)
{
    struct Case {
        const char* input;
        std::optional<const char*> rating; // none: refused
    };
    const Case cases[] = {
        {"1", "1"},
        {"5", "5"},
        {"4.0", "4"},
        {"4,0", "4"},
        {"4.00", "4"},
        {" 3 ", "3"},
        {"\t2,0\u00A0", "2"},
        {"", ""},
        {"   ", ""},
        {"0", std::nullopt},
        {"6", std::nullopt},
        {"3.5", std::nullopt},
        {"4,5", std::nullopt},
        {"4.", std::nullopt},
        {"4,", std::nullopt},
        {"04", std::nullopt},
        {"+4", std::nullopt},
        {"x", std::nullopt},
        {"4 stars", std::nullopt},
        {"★★★★", std::nullopt},
        {"4.0.0", std::nullopt},
    };
    for (const Case& c : cases) {
        // The inputs hold a no-break space and stars, which need decoding as UTF-8.
        const std::optional<QString> got = parse_rating(QString::fromUtf8(c.input));
        if (c.rating)
            EXPECT_EQ(got, std::optional(QString::fromUtf8(*c.rating))) << c.input;
        else
            EXPECT_EQ(got, std::nullopt) << c.input;
    }
}

TEST(RatingInput, SettlingARecordPutsTheCanonicalValueOrRefusesIt)
{
    TagRecord record{{"title", "x"}, {"rating", " 4,0 "}};
    EXPECT_EQ(settle_rating(record), std::nullopt);
    EXPECT_EQ(record, (TagRecord{{"title", "x"}, {"rating", "4"}}));

    // The message quotes the trimmed "4.5", yet the record keeps its blanks, because a refusal
    // must not alter it.
    TagRecord refused{{"title", "x"}, {"rating", " 4.5 "}};
    EXPECT_EQ(settle_rating(refused), std::optional(QStringLiteral("Bewertung „4.5“ ungültig (erlaubt: 1–5)")));
    EXPECT_EQ(refused.value("rating"), QStringLiteral(" 4.5 "));

    // Comparing the whole record shows that no empty rating key is added.
    TagRecord none{{"title", "x"}};
    EXPECT_EQ(settle_rating(none), std::nullopt);
    EXPECT_EQ(none, (TagRecord{{"title", "x"}}));
}
