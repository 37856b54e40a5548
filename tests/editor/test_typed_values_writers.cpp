// Every writer of typed values (the tag form, set for all, the CSV import)
// reads dates and tempos alike: stored in the tag's form, or refused with
// the same message and nothing written.
#include "editor/logic/batch_set.h"
#include "editor/logic/tag_form.h"
#include "exchange/csv_import.h"
#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "support/editor_fixtures.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <gtest/gtest.h>

#include <functional>

using namespace selvane;

namespace {

struct Written {
    bool ok = false;
    QString text; // the status or log line
};

using Writer = std::function<Written(const QString& path, const QString& key, const QString& value)>;

Written by_form(const QString& path, const QString& key, const QString& value)
{
    const Cover cover = read_cover(path);
    FormState form = form_from(read_tags(path), cover);
    form.fields[key] = value;
    const SaveOutcome out = save_form(path, form, cover, [](const std::vector<DiffRow>&) { return true; });
    return {out.kind == SaveOutcome::Saved, out.status};
}

Written by_set_for_all(const QString& path, const QString& key, const QString& value)
{
    if (const std::optional<QString> refused = batch_set_refusal(key, value))
        return {false, *refused};
    const BatchSetStep step = batch_set_file(path, key, value);
    return {step.ok, step.line};
}

Written by_csv(const QString& path, const QString& key, const QString& value)
{
    const QHash<QString, QString> cells{{QStringLiteral("Pfad"), path}, {key, value}};
    const CsvImportStep step = csv_import_pair({path, &cells});
    return {step.ok, step.line};
}

} // namespace

TEST(TypedValuesWriters, DatesAndTemposAreStoredOrRefusedAlikeByEveryWriter)
{
    set_current_lang(QStringLiteral("en"));
    const std::pair<const char*, Writer> writers[] = {
        {"tag form", by_form}, {"set for all", by_set_for_all}, {"CSV import", by_csv}};
    struct Case {
        const char* key;
        const char* typed;
        const char* stored; // nullptr: refused
        const char* refusal_key = nullptr;
    };
    const Case cases[] = {
        {"date", "17.05.2019", "2019-05-17"},
        {"date", "2019/05/17", "2019-05-17"},
        {"date", "2021", "2021"},
        {"date", "May 2019", nullptr, "tag_result_date_invalid"},
        {"date", "05/06/2019", nullptr, "tag_result_date_ambiguous"},
        {"bpm", "128,5", "128.5"},
        {"bpm", "abc", nullptr, "tag_result_tempo_invalid"},
        {"bpm", "-5", nullptr, "tag_result_tempo_invalid"},
        {"bpm", "99999", nullptr, "tag_result_tempo_invalid"},
    };
    const QString dir = test::make_temp_dir();
    const TagRecord track{{"title", "Nachtzug"}, {"date", "2018-03-01"}, {"bpm", "124"}};
    int n = 0;
    for (const auto& [writer_name, write] : writers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(writer_name) + ": " + c.key + "=" + c.typed);
            const QString path = test::tagged_mp3(
                dir, QStringLiteral("Ёлка – Nachtzug %1.mp3").arg(++n), track, test::png_image());
            const QByteArray before = test::read_file(path);
            const Written w = write(path, QString::fromLatin1(c.key), QString::fromUtf8(c.typed));
            if (!c.stored) {
                EXPECT_FALSE(w.ok);
                // The same words in the form's status, the dialog and the log line.
                EXPECT_TRUE(w.text.contains(_(QString::fromLatin1(c.refusal_key), {{"val", QString::fromUtf8(c.typed)}})))
                    << w.text.toStdString();
                EXPECT_EQ(test::read_file(path), before);
                continue;
            }
            EXPECT_TRUE(w.ok) << w.text.toStdString();
            const TagRecord now = read_tags(path);
            EXPECT_EQ(now.value(QString::fromLatin1(c.key)), QString::fromUtf8(c.stored));
            EXPECT_EQ(now.value("title"), QStringLiteral("Nachtzug"));
            EXPECT_EQ(read_cover(path), test::png_image());
        }
    }
    set_current_lang(QStringLiteral("de"));
}

TEST(TypedValuesWriters, TheFormShowsTheValuesAsStoredAndLeavesAnOddDateOfTheFileAlone)
{
    const QString dir = test::make_temp_dir();
    // A date another program wrote in a form no typing gives (ID3v2.4 holds
    // any text) is not judged when another field is saved.
    const QString path = dir + QStringLiteral("/Kölsch – Ring.mp3");
    test::write_file(path, test::mp3_audio());
    test::taglib_write_mp3(path, {{"title", "Ring"}, {"date", "1990s"}}, {}, test::TagLibTag::V24Utf8);
    ASSERT_EQ(read_tags(path).value("date"), QStringLiteral("1990s"));
    FormState form = form_from(read_tags(path), std::nullopt);
    form.fields["bpm"] = QStringLiteral("122,25");
    const SaveOutcome saved = save_form(path, form, std::nullopt, [](const std::vector<DiffRow>&) { return true; });
    ASSERT_EQ(saved.kind, SaveOutcome::Saved) << saved.status.toStdString();
    EXPECT_EQ(saved.written_values.value("bpm"), QStringLiteral("122.25"));
    EXPECT_EQ(read_tags(path).value("bpm"), QStringLiteral("122.25"));
    EXPECT_EQ(read_tags(path).value("date"), QStringLiteral("1990"));

    // A typed date that is stored as the value the file holds is no change.
    const QString second = test::tagged_mp3(dir, QStringLiteral("Kölsch – Ring 2.mp3"), {{"date", "2019-05-17"}});
    FormState typed = form_from(read_tags(second), std::nullopt);
    typed.fields["date"] = QStringLiteral("17.05.2019");
    EXPECT_EQ(save_form(second, typed, std::nullopt, [](const std::vector<DiffRow>&) { return true; }).kind,
              SaveOutcome::NoChanges);
}
