/*
 * Checks the interface texts against a key list in a data file, against the keys found by scanning
 * the program's sources, and against wording fixed here. The completeness, scan and placeholder
 * tests all start from expected_keys and look straight into the tables of catalogue_table, so a
 * gap is not hidden by a fallback text. The lookup and format tests go through resolve_text, `_`
 * and format_named instead, where falling back and filling in take place. The current language is
 * shared state, so a test that sets it first creates a LangGuard.
 */
#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "support/test_support.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

// One key a line, taken exactly as it stands, since a key such as ", n_skipped" has punctuation
// and a blank in it. Empty lines are dropped, so a final line break adds no key.
QStringList expected_keys()
{
    // The macro has to be a string literal, because the compiler joins it with the file name that
    // follows.
    const QString text = QString::fromUtf8(test::read_file(QStringLiteral(SELVANE_TEST_DATA_DIR "/catalogue_keys.txt")));
    QStringList keys;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.isEmpty())
            keys << line;
    }
    return keys;
}

// Returns a set, so a translation may move a placeholder or repeat it without counting as
// different.
QSet<QString> placeholders(const QString& text)
{
    // Doubled braces are literal braces, not placeholders.
    QString plain = text;
    // Without this step "{{literal}}" would match, because it contains "{literal}". Once the pairs
    // are gone, "{{literal}} and {n}" leaves just n.
    plain.replace(QStringLiteral("{{"), QString()).replace(QStringLiteral("}}"), QString());
    QSet<QString> names;
    static const QRegularExpression re(QStringLiteral("\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
    for (const auto& m : re.globalMatch(plain))
        names.insert(m.captured(1));
    return names;
}

// Saves the language when created and puts it back when the scope ends, also when a failed ASSERT
// leaves the test early. Create it before the first set_current_lang, or it saves the changed
// language.
struct LangGuard {
    QString saved = current_lang();
    ~LangGuard() { set_current_lang(saved); }
};

}  // namespace

// Compares in both directions, so a table must hold exactly the listed keys. A new text needs an
// entry in each language, a line in the key list and a new count below.
TEST(Catalogue, EveryKeyPresentAndNonEmptyInAllSixLanguages)
{
    const QStringList keys = expected_keys();
    // An empty or shortened key list would let the loops below pass with little checked, so the
    // count is pinned first.
    ASSERT_EQ(keys.size(), 468);
    for (const QString& lang : LANGUAGES()) {
        const auto& table = catalogue_table(lang);
        // value() gives an empty text for an absent key, so this one check covers both a missing
        // and an empty entry.
        for (const QString& key : keys)
            EXPECT_FALSE(table.value(key).isEmpty()) << lang.toStdString() << ": " << key.toStdString();
        // No stray keys that nothing looks up.
        for (auto it = table.begin(); it != table.end(); ++it)
            EXPECT_TRUE(keys.contains(it.key())) << lang.toStdString() << " has extra key " << it.key().toStdString();
    }
}

// Works from the sources towards the catalogue: three patterns collect keys into `used`, then each
// key found is looked up in every language.
TEST(Catalogue, EveryKeyTheCodeLooksUpIsInAllSixLanguages)
{
    // The keys handed to `_` as literals (also through a conditional), and
    // every literal elsewhere that is shaped like a key of one of the
    // catalogue's groups (tables of keys, keys picked by a state).
    QSet<QString> groups;
    // The group is the part before the first underscore, so "batch_rename_tokens" adds "batch".
    for (const QString& key : expected_keys())
        groups.insert(key.section(QLatin1Char('_'), 0, 0));
    // Names of that shape that are no texts: the write guard's owners and
    // the names of stored settings.
    const QSet<QString> not_keys{QStringLiteral("auto_sort"),       QStringLiteral("batch_set"),
                                 QStringLiteral("cover_all"),       QStringLiteral("csv_import"),
                                 QStringLiteral("genre_normalize"), QStringLiteral("cover_image"),
                                 QStringLiteral("tag_all"),         QStringLiteral("key_notation"),
                                 QStringLiteral("tempo_range")};
    // Finds the literal right after `_(`, bare or wrapped, or the first branch of a conditional
    // whose condition has no parentheses. The \b keeps out functions whose names merely end in an
    // underscore. The raw string needs its own delimiter, because the pattern itself contains a
    // bracket followed by a quote.
    static const QRegularExpression direct(
        QStringLiteral(R"re(\b_\(\s*(?:[^;()]*\?\s*)?(?:QStringLiteral\(|QString::fromLatin1\()?"([^"\\]+)")re"));
    // Finds the branch after the colon: in _(x ? QStringLiteral("a") : QStringLiteral("b")) the
    // pattern above yields a and this one b. Excluding semicolons keeps the match within one
    // statement.
    static const QRegularExpression alternative(
        QStringLiteral(R"re(\b_\([^;]*\?[^;]*:\s*QStringLiteral\("([^"\\]+)"\))re"));
    // Needs at least one underscore between lower-case words, so "key_notation" has the shape and
    // "title" has not.
    static const QRegularExpression shaped(QStringLiteral(R"re("([a-z][a-z0-9]*(?:_[a-z0-9]+)+)")re"));

    // A key used in several files keeps the last one scanned, which is enough for the failure
    // message to point somewhere useful.
    QMap<QString, QString> used;  // key -> a file that uses it
    QDirIterator it(QStringLiteral(SELVANE_SOURCE_TREE), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString text = QString::fromUtf8(test::read_file(path));
        for (const auto* re : {&direct, &alternative}) {
            for (const auto& m : re->globalMatch(text)) {
                // "fld_" + field: a group's prefix, completed at run time.
                if (!m.captured(1).endsWith(QLatin1Char('_')))
                    used.insert(m.captured(1), path);
            }
        }
        for (const auto& m : shaped.globalMatch(text)) {
            const QString name = m.captured(1);
            // The shape alone is too common among quoted names, so a name counts only if its first
            // word is a known group and it is not listed as an exception.
            if (groups.contains(name.section(QLatin1Char('_'), 0, 0)) && !not_keys.contains(name))
                used.insert(name, path);
        }
    }
    // Most of the catalogue is looked up by literal; a scan that finds few
    // keys has lost its way.
    ASSERT_GT(used.size(), 300);
    for (const QString& lang : LANGUAGES()) {
        const auto& table = catalogue_table(lang);
        for (auto u = used.cbegin(); u != used.cend(); ++u)
            EXPECT_FALSE(table.value(u.key()).isEmpty())
                << lang.toStdString() << " lacks \"" << u.key().toStdString() << "\" used in " << u.value().toStdString();
    }
}

// Values are passed by name whatever the language, so a translated or misspelt placeholder would
// never receive its value. English serves as the reference.
TEST(Catalogue, PlaceholdersAreTheSameInEveryLanguage)
{
    for (const QString& key : expected_keys()) {
        const QSet<QString> en = placeholders(catalogue_table(QStringLiteral("en")).value(key));
        for (const QString& lang : LANGUAGES()) {
            EXPECT_EQ(placeholders(catalogue_table(lang).value(key)), en)
                << lang.toStdString() << ": " << key.toStdString();
        }
    }
}

TEST(Catalogue, TokenHintsKeepTheirSingleBraceTokens)
{
    // The texts may differ in front, but must end in these tokens exactly, down to the double
    // blanks. Single braces are right here because a text looked up without values is returned as
    // stored, so doubled ones would be shown doubled.
    for (const QString& lang : LANGUAGES()) {
        const QString rename = catalogue_table(lang).value(QStringLiteral("batch_rename_tokens"));
        EXPECT_TRUE(rename.endsWith(QStringLiteral(
            "{artist}  {title}  {album}  {albumartist}  {date}  {tracknumber}  {genre}  {bpm}")))
            << lang.toStdString();
        const QString sort = catalogue_table(lang).value(QStringLiteral("auto_sort_tokens"));
        EXPECT_TRUE(sort.endsWith(QStringLiteral("{genre}  {artist}  {year}  {title}"))) << lang.toStdString();
    }
}

TEST(Catalogue, TranslationsFollowTheirOwnTypography)
{
    // English and German keep their quoted forms; the other four close the
    // ellipsis up to its word, put the seconds unit after a blank (a no-break
    // one where the unit must not wrap away from its number) and answer the
    // language switch in English, which a user who cannot read the language
    // just picked reads more likely than German.
    struct Lang {
        const char* code;
        QChar unit_space;
        const char* seconds;
    };
    // The Russian unit is the Cyrillic letter, which looks just like the Latin s of the other rows
    // but does not compare equal to it. That is also why this field is read as UTF-8 below.
    const Lang langs[] = {
        {"es", QLatin1Char(' '), "s"},
        {"it", QLatin1Char(' '), "s"},
        {"pl", QChar(0x00A0), "s"},
        {"ru", QChar(0x00A0), "с"},
    };
    const auto& en = catalogue_table(QStringLiteral("en"));
    // Covers the plain blank, the no-break blank and the narrow no-break blank, so a wide gap
    // cannot slip by as an invisible variant.
    static const QRegularExpression spaced_ellipsis(QStringLiteral("[ \\x{00A0}\\x{202F}]…"));
    // Picks out the English texts with a seconds unit: "{n}s" matches, while "{n} step(s)" does
    // not because of its blank. The keys are gathered this way instead of listed, so a new timed
    // text is checked without a change here.
    static const QRegularExpression seconds_unit(QStringLiteral("\\{n\\}s\\b"));
    QStringList timed_keys;
    for (auto it = en.begin(); it != en.end(); ++it) {
        if (seconds_unit.match(it.value()).hasMatch())
            timed_keys << it.key();
    }
    // With no key found, the unit check below would loop over nothing and pass.
    ASSERT_FALSE(timed_keys.isEmpty());

    for (const Lang& lang : langs) {
        const auto& table = catalogue_table(QString::fromLatin1(lang.code));
        for (auto it = table.begin(); it != table.end(); ++it) {
            EXPECT_FALSE(spaced_ellipsis.match(it.value()).hasMatch())
                << lang.code << ": " << it.key().toStdString() << " = " << it.value().toStdString();
        }
        // For Polish this gives {n}, U+00A0 and s, so a text with an ordinary blank there fails.
        const QString with_unit = QStringLiteral("{n}") + lang.unit_space + QString::fromUtf8(lang.seconds);
        for (const QString& key : timed_keys) {
            EXPECT_TRUE(table.value(key).contains(with_unit))
                << lang.code << ": " << key.toStdString() << " = " << table.value(key).toStdString();
        }
        EXPECT_TRUE(table.value(QStringLiteral("lang_restart_msg")).endsWith(QStringLiteral(" / Please restart the app.")))
            << lang.code;
    }
}

TEST(Catalogue, TellingRowsInGermanAndEnglish)
{
    struct Row {
        const char* key;
        const char* de;
        const char* en;
    };
    // Compared to the last character, including the blanks and line break around the log text.
    // German and English keep a blank before the ellipsis, which the test above forbids in the
    // other four languages. The restart message states its own language first and the other one
    // second.
    const Row rows[] = {
        {"tab_norm", "Normalisierung", "Normalise"},
        {"tab_conv", "Konvertierung", "Convert"},
        {"tab_id3", "ID3-Tags", "ID3 Tags"},
        {"tab_batch", "Batch & Export", "Batch & Export"},
        {"tab_info", "Dateiinfos", "File Info"},
        {"menu_file", "Datei", "File"},
        {"menu_quit", "Beenden", "Quit"},
        {"menu_help", "Hilfe", "Help"},
        {"menu_check_updates", "Auf Updates prüfen …", "Check for Updates …"},
        {"header_subtitle", "Normalisierung  ·  Konvertierung  ·  ID3-Tags", "Normalisation  ·  Conversion  ·  ID3 Tags"},
        {"lang_label", "Sprache:", "Language:"},
        {"lang_restart_title", "Selvane", "Selvane"},
        {"lang_restart_msg", "Bitte App neu starten / Please restart the app.", "Please restart the app / Bitte App neu starten."},
        {"log_error_file", "  [FEHLER] {name}: {exc}\n", "  [ERROR] {name}: {exc}\n"},
        {", n_skipped", ", {n} übersprungen", ", {n} skipped"},
        {"fld_title", "Titel", "Title"},
        {"fld_key", "Tonart", "Key"},
        {"btn_save", "Speichern", "Save"},
        {"btn_cancel", "Abbrechen", "Cancel"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(catalogue_table(QStringLiteral("de")).value(QString::fromUtf8(r.key)), QString::fromUtf8(r.de)) << r.key;
        EXPECT_EQ(catalogue_table(QStringLiteral("en")).value(QString::fromUtf8(r.key)), QString::fromUtf8(r.en)) << r.key;
    }
    // The product name is the same in every language.
    for (const QString& lang : LANGUAGES())
        EXPECT_EQ(catalogue_table(lang).value(QStringLiteral("lang_restart_title")), QStringLiteral("Selvane"));
}

// Blanks at the start, at the end and in a row are part of these texts, so trimming or reflowing
// the catalogue breaks them.
TEST(Catalogue, EnglishQuotesWithLineBreaksAndMarks)
{
    const auto& en = catalogue_table(QStringLiteral("en"));
    EXPECT_EQ(en.value(QStringLiteral("upd_available_msg")),
              QStringLiteral("A new version is available!\n\nInstalled:   {cur}\nAvailable:   {new}\n\n"
                             "Download now?\nAfter download you can install the app manually."));
    EXPECT_EQ(en.value(QStringLiteral("rename_done")), QStringLiteral("✓ {ok} renamed"));
    EXPECT_EQ(en.value(QStringLiteral("rename_undo_steps")), QStringLiteral(" — {n} step(s) can be undone"));
    EXPECT_EQ(en.value(QStringLiteral("norm_btn_pick_files")), QStringLiteral("  Choose Files …  "));
    EXPECT_EQ(en.value(QStringLiteral("stats_summary")), QStringLiteral("{n} track(s)  —  {summary}"));
}

TEST(Lookup, UsesCurrentLanguageThenGermanThenTheKey)
{
    // A small made-up catalogue, so the fallback order is tested apart from the real texts.
    // English has "b" with an empty text, and Spanish has no table at all.
    const QHash<QString, QHash<QString, QString>> tables = {
        {QStringLiteral("de"), {{QStringLiteral("a"), QStringLiteral("A-de")}, {QStringLiteral("b"), QStringLiteral("B-de")}}},
        {QStringLiteral("en"), {{QStringLiteral("a"), QStringLiteral("A-en")}, {QStringLiteral("b"), QString()}}},
    };
    struct Case {
        const char* lang;
        const char* key;
        const char* expected;
    };
    // The lookup goes on until it finds a text that is not empty: for "en" and "b" it passes over
    // the empty English entry and ends at "B-de".
    const Case cases[] = {
        {"en", "a", "A-en"},
        {"en", "b", "B-de"},        // empty text falls back to German
        {"es", "a", "A-de"},        // a known code without a table entry: German
        {"fr", "a", "A-de"},        // a code outside the six: the German table
        {"", "a", "A-de"},
        {"en", "missing", "missing"},  // missing everywhere: the key itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolve_text(tables, QString::fromUtf8(c.lang), QString::fromUtf8(c.key)), QString::fromUtf8(c.expected))
            << c.lang << "/" << c.key;
    }
}

TEST(Lookup, RealCatalogueFollowsTheLanguage)
{
    LangGuard guard;
    set_current_lang(QStringLiteral("en"));
    EXPECT_EQ(_(QStringLiteral("tab_info")), QStringLiteral("File Info"));
    // No French table exists, so the German text is expected, not the English one that was current
    // just before.
    set_current_lang(QStringLiteral("fr"));
    EXPECT_EQ(_(QStringLiteral("tab_info")), QStringLiteral("Dateiinfos"));
    set_current_lang(QStringLiteral("ru"));
    EXPECT_EQ(_(QStringLiteral("no_such_key_anywhere")), QStringLiteral("no_such_key_anywhere"));
    // A text equal to the German one would mean that the Russian table was skipped and the
    // fallback had answered.
    EXPECT_NE(_(QStringLiteral("tab_info")), QStringLiteral("Dateiinfos"));
}

TEST(Format, NamedValuesAndBraces)
{
    struct Case {
        const char* text;
        QList<NamedValue> values;
        const char* expected;
    };
    // The value's type decides its form: the integer 3 gives "3", while the floating-point -14.0
    // keeps its ".0". Very small numbers switch to an exponent of at least two digits, as in
    // "1e-05". An inserted value is not searched again, so "{braces} kept" stays whole, and a
    // value that no placeholder names is ignored.
    const Case cases[] = {
        {"{n} track(s)  —  {summary}", {{"n", 3}, {"summary", QStringLiteral("all filled")}}, "3 track(s)  —  all filled"},
        {"no placeholders", {{"n", 1}}, "no placeholders"},
        {"{{literal}} and {n}", {{"n", 2}}, "{literal} and 2"},
        {"{x} unused ignored", {{"x", QStringLiteral("a")}, {"y", QStringLiteral("b")}}, "a unused ignored"},
        {"{lufs} LUFS", {{"lufs", -14.0}}, "-14.0 LUFS"},
        {"{v}", {{"v", 0.1}}, "0.1"},
        {"{v}", {{"v", 100000.0}}, "100000.0"},
        {"{v}", {{"v", 1e-5}}, "1e-05"},
        {"{name}: {exc}", {{"name", QStringLiteral("Ünïcødé — Тест.wav")}, {"exc", QStringLiteral("{braces} kept")}},
         "Ünïcødé — Тест.wav: {braces} kept"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_named(QString::fromUtf8(c.text), c.values), QString::fromUtf8(c.expected)) << c.text;
}

// Passing no values skips the formatting step, so {ok} stays visible in the first check and
// becomes 5 in the second. Values given to a text without placeholders leave it unchanged.
TEST(Format, WithoutValuesTheTextIsReturnedAsStored)
{
    LangGuard guard;
    set_current_lang(QStringLiteral("en"));
    EXPECT_EQ(_(QStringLiteral("rename_done")), QStringLiteral("✓ {ok} renamed"));
    EXPECT_EQ(_(QStringLiteral("rename_done"), {{QStringLiteral("ok"), 5}}), QStringLiteral("✓ 5 renamed"));
    EXPECT_EQ(_(QStringLiteral("tab_norm"), {{QStringLiteral("n"), 5}}), QStringLiteral("Normalise"));
}
