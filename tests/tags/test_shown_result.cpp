// The writer's fixed German results stay the values callers compare; shown,
// they are worded in the interface language, German exactly as it was.
#include "i18n/language.h"
#include "tags/rating_input.h"
#include "tags/tag_file.h"
#include "tags/writer_lines.h"

#include <gtest/gtest.h>

using namespace selvane;

namespace {

struct LangGuard {
    QString saved = current_lang();
    ~LangGuard() { set_current_lang(saved); }
};

} // namespace

TEST(ShownResult, FixedResultsInEachLanguageGermanUnchanged)
{
    LangGuard guard;
    const QString error = ERROR_PREFIX + QStringLiteral("/music/Ночь.mp3: Permission denied");
    const QString rating = rating_refused_text(QStringLiteral(" 4 stars "));
    struct Case {
        QString text;
        const char* lang;
        const char* shown;
    };
    const Case cases[] = {
        {SAVED_TEXT, "de", "gespeichert"},
        {SAVED_TEXT, "en", "saved"},
        {SAVED_TEXT, "ru", "сохранено"},
        {UNSUPPORTED_TEXT, "de", "Format nicht unterstützt"},
        {UNSUPPORTED_TEXT, "it", "formato non supportato"},
        {INVALID_WAV_TEXT, "en", "invalid WAV file"},
        {error, "de", "Fehler: /music/Ночь.mp3: Permission denied"},
        {error, "pl", "Błąd: /music/Ночь.mp3: Permission denied"},
        {rating, "de", "Bewertung „4 stars“ ungültig (erlaubt: 1–5)"},
        {rating, "en", "rating “4 stars” invalid (allowed: 1–5)"},
        {rating, "es", "valoración «4 stars» no válida (permitido: 1–5)"},
        // Any other text (a change's own refusal) is shown as it came.
        {QStringLiteral("changed while being written"), "en", "changed while being written"},
    };
    for (const Case& c : cases) {
        set_current_lang(QString::fromLatin1(c.lang));
        EXPECT_EQ(shown_result_text(c.text), QString::fromUtf8(c.shown)) << c.lang << " " << c.text.toStdString();
    }
    EXPECT_EQ(refused_rating_input(rating), QStringLiteral("4 stars"));
    EXPECT_EQ(refused_rating_input(SAVED_TEXT), std::nullopt);
}

TEST(ShownResult, NoteOnFramesLeftOutInEachLanguage)
{
    LangGuard guard;
    const TagSaveResult result{SAVED_TEXT,
                               {QStringLiteral("USLT (komprimiert)"), QStringLiteral("AENC (verschlüsselt)"),
                                QStringLiteral("Datum „2024-05-06T12:30:45“ (bleibt 2024-05-06T12:30)"),
                                QStringLiteral("Datum „0000“"), QStringLiteral("RVA2")}};
    EXPECT_TRUE(result.saved());
    set_current_lang(QStringLiteral("de"));
    EXPECT_EQ(shown_note(result), result.note());
    EXPECT_EQ(shown_message(result), result.message());
    set_current_lang(QStringLiteral("en"));
    EXPECT_EQ(shown_message(result),
              QString::fromUtf8("saved – cannot be stored in ID3v2.3, left out: USLT (compressed), AENC (encrypted), "
                                "date “2024-05-06T12:30:45” (kept as 2024-05-06T12:30), date “0000”, RVA2"));
    EXPECT_EQ(with_writer_note(QStringLiteral("  ✓ a.mp3\n"), result),
              QStringLiteral("  ✓ a.mp3") + shown_note(result) + QLatin1Char('\n'));
    EXPECT_EQ(shown_note(TagSaveResult{SAVED_TEXT, {}}), QString());
}
