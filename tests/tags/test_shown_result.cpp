// The writer's fixed German results stay the values callers compare; shown,
// they are worded in the interface language, German exactly as it was.
#include "i18n/language.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/rating_input.h"
#include "tags/tag_file.h"
#include "tags/writer_lines.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

// Holds the interface language found at construction and puts it back on leaving the scope, also
// when an ASSERT ends a test early. It must be declared before the first set_current_lang, or it
// would restore the test's own language.
struct LangGuard {
    QString saved = current_lang();
    ~LangGuard() { set_current_lang(saved); }
};

} // namespace

TEST(ShownResult, FixedResultsInEachLanguageGermanUnchanged)
{
    LangGuard guard;
    // Only the prefix is worded by the writer; the path and the reason behind it come through
    // unchanged, in German and in Polish below.
    const QString error = ERROR_PREFIX + QStringLiteral("/music/Ночь.mp3: Permission denied");
    // The blanks around the input are gone from the text, as the expected „4 stars“ shows.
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
    // shown_result_text takes no language argument, so the language must be set before each call.
    for (const Case& c : cases) {
        set_current_lang(QString::fromLatin1(c.lang));
        EXPECT_EQ(shown_result_text(c.text), QString::fromUtf8(c.shown)) << c.lang << " " << c.text.toStdString();
    }
    // The loop ends with English set, yet the input is read back out of the German text: the
    // stored value is parsed, not the shown one.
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
    // Frames left out do not make the save a failure.
    EXPECT_TRUE(result.saved());
    set_current_lang(QStringLiteral("de"));
    EXPECT_EQ(shown_note(result), result.note());
    EXPECT_EQ(shown_message(result), result.message());
    set_current_lang(QStringLiteral("en"));
    // Each entry is worded on its own: „(komprimiert)“ becomes “(compressed)”, the date changes
    // its word and its quotes, and a bare identifier such as RVA2 stays as it is.
    EXPECT_EQ(shown_message(result),
              QString::fromUtf8("saved – cannot be stored in ID3v2.3, left out: USLT (compressed), AENC (encrypted), "
                                "date “2024-05-06T12:30:45” (kept as 2024-05-06T12:30), date “0000”, RVA2"));
    // The note goes in front of the closing newline, so that the line stays one line.
    EXPECT_EQ(with_writer_note(QStringLiteral("  ✓ a.mp3\n"), result),
              QStringLiteral("  ✓ a.mp3") + shown_note(result) + QLatin1Char('\n'));
    EXPECT_EQ(shown_note(TagSaveResult{SAVED_TEXT, {}}), QString());
}

TEST(ShownResult, RefusedTagsAreNamedInEachLanguageWhileTheResultStaysAnError)
{
    LangGuard guard;
    using test::bytes;
    const QString dir = test::make_temp_dir(QStringLiteral("refused"));
    struct Case {
        QByteArray tag;
        const char* lang;
        const char* why;
        const char* shown_prefix;
    };
    // The 10-byte tag header and this frame, 10 bytes of header plus 2 of body, put what follows
    // at 10 + 12 = 22, the byte the message names.
    const QByteArray title = test::id3_frame("TIT2", bytes("\x00T"), 4);
    // An ID3v2 frame identifier is made of capitals and digits, so "MP3e" cannot start one.
    const QByteArray rest = bytes("MP3ext V3.3.19(ansi)");
    const Case cases[] = {
        {test::id3_tag(5, test::id3_frame("TIT2", bytes("\x00T"))), "de",
         "ID3v2.5-Tag unbekannter Version – nicht gespeichert, damit nichts davon verloren geht", "Fehler: "},
        {test::id3_tag(5, test::id3_frame("TIT2", bytes("\x00T"))), "en",
         "ID3v2.5 tag of unknown version – not saved, so that none of it is lost", "Error: "},
        {test::id3_tag(4, title + rest), "de",
         "ID3v2.4-Tag ab Byte 22 nicht lesbar – nicht gespeichert, damit nichts davon verloren geht", "Fehler: "},
        {test::id3_tag(4, title + rest), "ru",
         "тег ID3v2.4 не читается с байта 22 – не сохранено, чтобы ничего не потерять", "Ошибка: "},
    };
    for (const Case& c : cases) {
        // The language has to be set before the save, since the reason is worded during it;
        // changing it afterwards would reach just the prefix.
        set_current_lang(QString::fromLatin1(c.lang));
        const QString path = QDir(dir).filePath(QStringLiteral("Ночь “Live” – 01.mp3"));
        const QByteArray before = c.tag + test::mp3_audio(2);
        test::write_file(path, before);
        const TagSaveResult result = save_tags(path, TagRecord{{"title", "Neu"}}, std::nullopt);
        EXPECT_FALSE(result.saved());
        // The value callers compare keeps its German prefix; the reason is
        // worded where it is made.
        const QString reason = path + QStringLiteral(": ") + QString::fromUtf8(c.why);
        EXPECT_EQ(result.text, ERROR_PREFIX + reason) << c.lang;
        EXPECT_EQ(shown_message(result), QString::fromUtf8(c.shown_prefix) + reason) << c.lang;
        EXPECT_EQ(test::read_file(path), before) << c.lang;
    }
}
