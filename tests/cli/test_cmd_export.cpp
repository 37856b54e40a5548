// selvane-cli export and csv export on real tagged files: the documents equal
// what the exchange functions build, and a failed write leaves the target.
#include "exchange/csv.h"
#include "exchange/dj_exports.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace selvane;
using test::run_cli;

namespace {

TEST(CliExport, EveryFormatWritesTheWholeDocument)
{
    const QString dir = test::make_temp_dir(QStringLiteral("Crate Ночь"));
    const QString a = test::tagged_mp3(dir, QString::fromUtf8("Café – \"Sun\" & Sea.mp3"),
                                       {{"title", "Sun & Sea"}, {"artist", "Kai"}, {"bpm", "128"}});
    const QString b = test::tagged_mp3(dir, QString::fromUtf8("東京 🎧.mp3"), {});
    const QString out_dir = test::make_temp_dir(QStringLiteral("out"));
    QByteArray traktor;
    QString error;
    ASSERT_TRUE(traktor_nml({a, b}, read_tags, &traktor, &error)) << error.toStdString();
    struct Case {
        QStringList args;
        QString out;
        QByteArray want;
    };
    const QString o = out_dir + QStringLiteral("/collection");
    const QList<Case> cases = {
        {{"export", "rekordbox", o + ".xml", dir}, o + ".xml", rekordbox_xml({a, b}, read_tags)},
        {{"export", "traktor", o + ".nml", a, b}, o + ".nml", traktor},
        {{"export", "m3u", o + ".m3u", dir}, o + ".m3u", serato_m3u({a, b}, read_tags)},
        {{"csv", "export", o + ".csv", dir}, o + ".csv", csv_export_document({a, b}, read_tags)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const auto run = run_cli(c.args);
        EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, c.out + QStringLiteral(": 2 track(s)\n"));
        EXPECT_EQ(test::read_file(c.out), c.want);
    }
}

TEST(CliExport, MissingPathsAndUnwritableTargetsFailByName)
{
    const QString dir = test::make_temp_dir(QStringLiteral("fail"));
    const QString a = test::tagged_mp3(dir, "a.mp3", {{"title", "A"}});
    const QString target = dir + QStringLiteral("/old.xml");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous export");
    old.close();

    // A missing path: the rest is exported, the run fails.
    auto run = run_cli({"export", "rekordbox", target, a, dir + "/gone.mp3"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.contains("gone.mp3: no such file or folder")) << run.err.toStdString();
    EXPECT_EQ(test::read_file(target), rekordbox_xml({a}, read_tags));

    // A target that cannot be written: the failure is named, nothing is left.
    const QString unwritable = dir + QStringLiteral("/no such folder/new.m3u");
    run = run_cli({"export", "m3u", unwritable, a});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("no such folder"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(QFile::exists(unwritable));

    for (const QStringList& bad : {QStringList{"export", "serato", target, a}, QStringList{"export", "m3u", target},
                                   QStringList{"csv", "import", target, a}}) {
        run = run_cli(bad);
        EXPECT_EQ(run.exit_code, 2) << bad.join(' ').toStdString();
    }
}

} // namespace
