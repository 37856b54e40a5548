// Dates and tempos as DJs and their spreadsheets type them.
#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "tags/tag_file.h"
#include "tags/value_input.h"
#include "tags/writer_lines.h"

#include <gtest/gtest.h>

#include <optional>

using namespace selvane;

TEST(ValueInput, DatesAreReadAsTheDateTheyAreOrRefusedWithTheReason)
{
    enum Want { Stored, Invalid, Ambiguous };
    struct Case {
        const char* input;
        Want want;
        // Used by the Stored cases only; the other two outcomes have no date to compare.
        const char* stored = "";
    };
    // With slashes and the year last, the numbers decide: in 05/17/2019 the 17 cannot be a month,
    // so it is the day; 05/06/2019 fits both ways with different dates and is ambiguous;
    // 13/13/2019 fits neither and is invalid. Dots with the year last mean day first, so 7.5.2019
    // is 7 May. Days are checked against the calendar: 29 February passes in 2020 and fails in
    // 2019.
    const Case cases[] = {
        {"2019", Stored, "2019"},
        {" 2019-05-17 ", Stored, "2019-05-17"},
        {"17.05.2019", Stored, "2019-05-17"},   // German spreadsheets
        {"7.5.2019", Stored, "2019-05-07"},
        {"2019/05/17", Stored, "2019-05-17"},
        {"2019.5.7", Stored, "2019-05-07"},
        {"2019-05-17T20:30", Stored, "2019-05-17T20:30"},
        {"2019-05-17 8:05", Stored, "2019-05-17T08:05"},
        {"05/17/2019", Stored, "2019-05-17"},   // only month first makes a date
        {"17/05/2019", Stored, "2019-05-17"},   // only day first makes a date
        {"05/05/2019", Stored, "2019-05-05"},   // both readings agree
        {"29.02.2020", Stored, "2020-02-29"},
        {"", Stored, ""},
        {"  ", Stored, ""},
        {"05/06/2019", Ambiguous},
        {"1/2/2019", Ambiguous},
        {"May 2019", Invalid},
        {"2019-05", Invalid},                   // a month without its day: the tag keeps only the year
        {"19", Invalid},
        {"17.05.19", Invalid},
        {"31.04.2019", Invalid},
        {"29.02.2019", Invalid},
        {"2019-13-01", Invalid},
        {"2019-05-17T24:00", Invalid},
        {"2019-05-17 20:30:15", Invalid},       // seconds: no frame holds them
        {"2019-05/17", Invalid},
        {"1990s", Invalid},
        {"13/13/2019", Invalid},
    };
    for (const Case& c : cases) {
        const DateReading got = parse_date_input(QString::fromUtf8(c.input));
        switch (c.want) {
        case Stored:
            // Blank input must give a present but empty date, which is not the same as no date:
            // the first clears the field, the second is a refusal.
            EXPECT_EQ(got.date, std::optional(QString::fromUtf8(c.stored))) << c.input;
            break;
        case Invalid:
            EXPECT_EQ(got.date, std::nullopt) << c.input;
            EXPECT_EQ(got.refusal, ValueRefusal::DateInvalid) << c.input;
            break;
        case Ambiguous:
            EXPECT_EQ(got.date, std::nullopt) << c.input;
            EXPECT_EQ(got.refusal, ValueRefusal::DateAmbiguous) << c.input;
            break;
        }
    }
}

TEST(ValueInput, TemposKeepTwoDecimalsAsTypedAndRefuseWhatIsNoTempo)
{
    struct Case {
        const char* input;
        std::optional<const char*> stored; // none: refused
    };
    // Up to two decimals stay as typed, so 128.50 keeps its zero; longer ones are rounded, 128,505
    // to 128.51 and 127.999 to 128. The limits hold for the rounded value too: 0.001 comes to zero
    // and 999.999 to 1000, and both are refused.
    const Case cases[] = {
        {"128", "128"},
        {"128,5", "128.5"},
        {"128.50", "128.50"},
        {" 174 ", "174"},
        {"0128", "128"},
        {"128.", "128"},
        {"128,505", "128.51"},
        {"127.999", "128"},
        {"999", "999"},
        {"0.5", "0.5"},
        {"", ""},
        {"abc", std::nullopt},
        {"-5", std::nullopt},
        {"0", std::nullopt},
        {"0,00", std::nullopt},
        {"0.001", std::nullopt},
        {"99999", std::nullopt},
        {"999.01", std::nullopt},
        {"999.999", std::nullopt},
        {"128 BPM", std::nullopt},
        {"1e2", std::nullopt},
        {"128,5,1", std::nullopt},
        {",5", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QString> got = parse_tempo_input(QString::fromUtf8(c.input));
        if (c.stored)
            EXPECT_EQ(got, std::optional(QString::fromUtf8(*c.stored))) << c.input;
        else
            EXPECT_EQ(got, std::nullopt) << c.input;
    }
}

TEST(ValueInput, OnlyTypedValuesAreJudgedAndRefusalsAreWordedInEveryLanguage)
{
    // What another program wrote stays as it is; what was typed is stored
    // in the tag's form or refused with the record untouched.
    const TagRecord file{{"date", "1990s"}, {"bpm", "fast"}, {"rating", "4"}};
    // Date and tempo equal those in the file's record, so they count as untouched and pass
    // although neither would be accepted as input.
    TagRecord kept = file;
    kept.insert("title", "x");
    EXPECT_EQ(settle_typed_values(kept, file), std::nullopt);
    EXPECT_EQ(kept.value("date"), QStringLiteral("1990s"));
    EXPECT_EQ(kept.value("bpm"), QStringLiteral("fast"));

    // These values differ from the file's, so they are judged and rewritten in the passed record
    // itself; no return value means that nothing was refused.
    TagRecord typed = file;
    typed.insert("date", "17.05.2019");
    typed.insert("bpm", "128,5");
    typed.insert("rating", "3,0");
    EXPECT_EQ(settle_typed_values(typed, file), std::nullopt);
    EXPECT_EQ(typed.value("date"), QStringLiteral("2019-05-17"));
    EXPECT_EQ(typed.value("bpm"), QStringLiteral("128.5"));
    EXPECT_EQ(typed.value("rating"), QStringLiteral("3"));

    // The date is acceptable and the tempo is not. The returned text names the tempo, and both
    // fields must still hold what was typed.
    TagRecord refused = file;
    refused.insert("date", "2019-05-17");
    refused.insert("bpm", "99999");
    const std::optional<QString> text = settle_typed_values(refused, file);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QStringLiteral("Tempo „99999“ ungültig (erlaubt: Zahl über 0 bis 999, etwa 128 oder 128,5)"));
    EXPECT_EQ(refused.value("date"), QStringLiteral("2019-05-17"));
    EXPECT_EQ(refused.value("bpm"), QStringLiteral("99999"));

    // The language is shared state that outlives this test, so it is put back after the loops.
    const QString saved_lang = current_lang();
    for (const auto& [why, input] : {std::pair{ValueRefusal::DateInvalid, QStringLiteral("May 2019")},
                                     std::pair{ValueRefusal::DateAmbiguous, QStringLiteral("05/06/2019")},
                                     std::pair{ValueRefusal::TempoInvalid, QStringLiteral("abc")}}) {
        // The blanks around the input must be gone when it is read back from the text. From the
        // second reason on, this runs in whatever language the pass before left set, yet the
        // German comparison below must still hold, so the stored wording may not depend on the
        // current language.
        const QString fixed = value_refused_text(why, QStringLiteral(" ") + input + QStringLiteral(" "));
        // The reason and the input are recovered from the finished text alone, which is what lets
        // a German result be shown in another language later.
        const std::optional<RefusedValue> back = refused_value(fixed);
        ASSERT_TRUE(back) << fixed.toStdString();
        EXPECT_EQ(back->why, why);
        EXPECT_EQ(back->input, input);
        for (const QString& lang : LANGUAGES()) {
            set_current_lang(lang);
            const QString shown = shown_result_text(fixed);
            EXPECT_TRUE(shown.contains(input)) << lang.toStdString() << ": " << shown.toStdString();
            // German shows the stored text unchanged; any other language must differ from it, so a
            // missing translation that falls back to German fails here.
            if (lang == QLatin1String("de"))
                EXPECT_EQ(shown, fixed);
            else
                EXPECT_NE(shown, fixed) << lang.toStdString();
        }
    }
    set_current_lang(saved_lang);
    // The opening word of a date refusal is not enough to be taken for one.
    EXPECT_EQ(refused_value(QStringLiteral("Datum")), std::nullopt);
}
