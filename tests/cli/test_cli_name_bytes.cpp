// Files whose names are not valid UTF-8, as a stick from an old Windows or
// Mac holds them ("Caf\xE9.mp3" in Latin-1): no path this program could
// make of the name reaches the file, so the listings name it as skipped and
// the commands count it as a failure; never a made-up path in a document,
// never a silent count of zero.
#include "audio/source_scan.h"
#include "core/folder_list.h"
#include "editor/logic/file_list.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace selvane;
using test::run_cli;

namespace {

const QByteArray latin1_name = QByteArrayLiteral("Caf\xE9.mp3");
const QString shown = QStringLiteral("Caf\\xE9.mp3");

const QByteArray note_name = QByteArrayLiteral("Lisez-moi \xE9.txt");

// A folder with two tagged tracks of valid names and a third whose name is
// the Latin-1 bytes, made through the system's own calls on those bytes,
// which also take them away again: Qt's removal of the temporary folder
// cannot reach them.
struct Crate {
    QString dir = make();
    ~Crate()
    {
        for (const QByteArray& name : {latin1_name, note_name})
            ::unlink((QFile::encodeName(dir) + '/' + name).constData());
    }
    static QString make();
};

QString Crate::make()
{
    const QString dir = test::make_temp_dir(QStringLiteral("Stick"));
    test::tagged_mp3(dir, QStringLiteral("Ok.mp3"), {{QStringLiteral("title"), QStringLiteral("Ok")}});
    const QString utf8 =
        test::tagged_mp3(dir, QStringLiteral("Café.mp3"), {{QStringLiteral("title"), QStringLiteral("Café")}});
    const QByteArray bytes = test::read_file(utf8);
    const QByteArray raw = QFile::encodeName(dir) + '/' + latin1_name;
    const int fd = ::open(raw.constData(), O_CREAT | O_EXCL | O_WRONLY, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.constData(), std::size_t(bytes.size())), bytes.size());
    ::close(fd);
    // And one that is no audio file: nothing to say about it.
    const QByteArray note = QFile::encodeName(dir) + '/' + note_name;
    ::close(::open(note.constData(), O_CREAT | O_WRONLY, 0644));
    return dir;
}

} // namespace

TEST(NameBytes, ListingsNameTheFileAsSkipped)
{
    const Crate crate;
    const QString& dir = crate.dir;
    const QStringList valid{dir + QStringLiteral("/Café.mp3"), dir + QStringLiteral("/Ok.mp3")};
    const QStringList skipped_path{dir + QLatin1Char('/') + shown};
    const struct {
        const char* what;
        QStringList (*scan)(const QString&, Qt::CaseSensitivity, QStringList*);
    } scans[] = {
        {"tag editor", scan_id3_folder}, {"normalisation", scan_norm_folder}, {"conversion", scan_conv_folder}};
    for (const auto& s : scans) {
        SCOPED_TRACE(s.what);
        QStringList skipped;
        QStringList found = s.scan(dir, Qt::CaseSensitive, &skipped);
        found.sort();
        EXPECT_EQ(found, valid);
        EXPECT_EQ(skipped, skipped_path);
    }
    const FolderFiles listing = list_folder_files(dir);
    EXPECT_EQ(listing.paths.size(), 2);
    EXPECT_EQ(listing.undecodable.size(), 2); // the track and the note
    EXPECT_EQ(shown_name(QByteArrayLiteral("\xC3\xA9\xE9\xF0\x9F\x8E\xA7\xF0\x9F.mp3")),
              QStringLiteral("é\\xE9🎧\\xF0\\x9F.mp3"));
}

TEST(NameBytes, EveryListingCommandCountsTheFileAsAFailure)
{
    const Crate crate;
    const QString& dir = crate.dir;
    const QString out = test::make_temp_dir(QStringLiteral("out"));
    const struct {
        QStringList args;
        QString document; // the file the command writes, if any
    } commands[] = {
        {{"scan", dir}, {}},
        {{"find", dir}, {}},
        {{"tags", "show", dir}, {}},
        {{"info", dir}, {}},
        {{"analyse", dir}, {}},
        {{"export", "m3u", out + "/set.m3u", dir}, out + "/set.m3u"},
        {{"export", "rekordbox", out + "/rekordbox.xml", dir}, out + "/rekordbox.xml"},
        {{"export", "traktor", out + "/collection.nml", dir}, out + "/collection.nml"},
        {{"csv", "export", out + "/tags.csv", dir}, out + "/tags.csv"},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const auto r = run_cli(QStringList{"--lang", "en"} + c.args);
        EXPECT_EQ(r.exit_code, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(shown + QStringLiteral(": skipped: name is not valid UTF-8")))
            << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("Lisez-moi"))) << r.err.toStdString();
        QString said = r.out;
        if (!c.document.isEmpty())
            said += QString::fromUtf8(test::read_file(c.document));
        // The two good tracks are there; no name made up from the third.
        EXPECT_TRUE(said.contains(QStringLiteral("Ok"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QChar::ReplacementCharacter)) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("%EF%BF%BD"), Qt::CaseInsensitive)) << said.toStdString();
    }
    // The count of scan and find's answer hold the two good tracks.
    const auto scan = run_cli({"--lang", "en", "scan", dir});
    EXPECT_TRUE(scan.out.contains(QStringLiteral("2 file(s)"))) << scan.out.toStdString();
    const auto find = run_cli({"find", dir});
    EXPECT_EQ(find.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2) << find.out.toStdString();
}
