#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace selvane;

namespace {

class Language : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(settings_file_path());
        set_current_lang(QStringLiteral("de"));
    }
    void TearDown() override
    {
        QFile::remove(settings_file_path());
        set_current_lang(QStringLiteral("de"));
    }
};

}  // namespace

TEST_F(Language, SettingsFileLivesInTheHomeFolder)
{
    EXPECT_EQ(settings_file_path(), test::home_dir() + QStringLiteral("/.selvane_config.json"));
}

TEST_F(Language, LoadLangFromSettingsFile)
{
    struct Case {
        const char* content;  // nullptr: no file
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {R"({"lang": "en"})", "de", "en"},
        {R"({"lang": "fr"})", "de", "fr"},               // not validated
        {R"({"other": 1})", "ru", "de"},                 // an object without "lang" means German
        {R"(["en"])", "it", "it"},                      // a JSON list: unchanged
        {R"("en")", "pl", "pl"},                        // a bare string: unchanged
        {R"({"lang": "en")", "es", "es"},                // invalid JSON: unchanged
        {"", "es", "es"},                                // empty file: unchanged
        {"\xff\xfe\x00", "en", "en"},                     // garbage bytes
        {nullptr, "ru", "ru"},                           // no file
    };
    for (const Case& c : cases) {
        QFile::remove(settings_file_path());
        if (c.content)
            test::write_file(settings_file_path(), QByteArray(c.content));
        set_current_lang(QString::fromUtf8(c.before));
        load_lang();
        EXPECT_EQ(current_lang(), QString::fromUtf8(c.after)) << (c.content ? c.content : "(no file)");
    }
}

TEST_F(Language, FirstStartFollowsTheSystemLanguageWhenItIsOneOfTheSix)
{
    struct Case {
        const char* content;  // nullptr: no file
        const char* system;   // the system's locale
        const char* after;
    };
    const Case cases[] = {
        {nullptr, "en_GB", "en"},
        {nullptr, "ru_RU", "ru"},
        {nullptr, "pl_PL", "pl"},
        {nullptr, "fr_FR", "de"},                 // not one of the six: German
        {nullptr, "C", "de"},
        {R"({"other": 1})", "es_ES", "es"},      // nothing stored yet
        {R"({"lang": "it"})", "en_US", "it"},    // a stored choice wins
        {R"({"lang": "fr"})", "en_US", "fr"},    // stored, even outside the six
        {R"(["en"])", "en_US", "de"},            // a broken file: as load_lang
    };
    for (const Case& c : cases) {
        QFile::remove(settings_file_path());
        if (c.content)
            test::write_file(settings_file_path(), QByteArray(c.content));
        set_current_lang(QStringLiteral("de"));
        load_start_lang(QLocale(QString::fromLatin1(c.system)));
        EXPECT_EQ(current_lang(), QString::fromUtf8(c.after)) << c.system << " " << (c.content ? c.content : "(no file)");
        // The start stores nothing.
        EXPECT_EQ(QFile::exists(settings_file_path()), c.content != nullptr) << c.system;
    }
}

TEST_F(Language, UnknownCodeUsesTheGermanTable)
{
    test::write_file(settings_file_path(), R"({"lang": "fr"})");
    load_lang();
    EXPECT_EQ(current_lang(), QStringLiteral("fr"));
    EXPECT_EQ(_(QStringLiteral("fld_title")), QStringLiteral("Titel"));
}

TEST_F(Language, SaveLangKeepsOtherKeysAndEscapesNonAscii)
{
    test::write_file(settings_file_path(), R"({"volume": 7, "name": "Zoë", "nested": {"a": [1, 2]}})");
    save_lang(QStringLiteral("ru"));
    EXPECT_EQ(current_lang(), QStringLiteral("ru"));

    const QByteArray raw = test::read_file(settings_file_path());
    for (const char ch : raw)
        EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << "non-ASCII byte in settings file";
    EXPECT_TRUE(raw.contains("\\u00eb")) << raw.constData();

    const QJsonObject obj = QJsonDocument::fromJson(raw).object();
    EXPECT_EQ(obj.value(QStringLiteral("lang")).toString(), QStringLiteral("ru"));
    EXPECT_EQ(obj.value(QStringLiteral("volume")).toInt(), 7);
    EXPECT_EQ(obj.value(QStringLiteral("name")).toString(), QStringLiteral("Zoë"));
    EXPECT_EQ(obj.value(QStringLiteral("nested")).toObject().value(QStringLiteral("a")).toArray().size(), 2);

    set_current_lang(QStringLiteral("de"));
    load_lang();
    EXPECT_EQ(current_lang(), QStringLiteral("ru"));
}

TEST_F(Language, SaveLangReplacesABrokenOrNonObjectFile)
{
    for (const char* content : {"[1, 2, 3]", "{broken", "42"}) {
        test::write_file(settings_file_path(), content);
        save_lang(QStringLiteral("en"));
        const QJsonDocument doc = QJsonDocument::fromJson(test::read_file(settings_file_path()));
        ASSERT_TRUE(doc.isObject()) << content;
        EXPECT_EQ(doc.object(), QJsonObject({{QStringLiteral("lang"), QStringLiteral("en")}})) << content;
    }
}

TEST_F(Language, FailedWriteIsSilentAndTheLanguageStillHolds)
{
    // A folder where the file should be makes every write fail.
    QFile::remove(settings_file_path());
    ASSERT_TRUE(QDir().mkpath(settings_file_path()));
    save_lang(QStringLiteral("it"));
    EXPECT_EQ(current_lang(), QStringLiteral("it"));
    EXPECT_EQ(_(QStringLiteral("btn_cancel")), catalogue_table(QStringLiteral("it")).value(QStringLiteral("btn_cancel")));
    QDir(settings_file_path()).removeRecursively();
}
