#include "exchange/dj_exports.h"
#include "support/audio_fixtures.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <sndfile.h>

#include <gtest/gtest.h>

namespace selvane {
namespace {

using test::TableSource;

TEST(DjExportValues, NumbersUrisAndEscapes)
{
    struct Number {
        const char* text;
        const char* whole;
        const char* bpm;
    };
    for (const Number& n : {Number{"3/12", "3", "0.00"}, Number{"2019-05-01", "2019", "0.00"}, Number{"", "0", "0.00"},
                            Number{"fast", "0", "0.00"}, Number{"128", "128", "128.00"}, Number{"127.5", "127", "127.50"},
                            Number{" 07 ", "7", "7.00"}}) {
        SCOPED_TRACE(n.text);
        EXPECT_EQ(leading_whole_number(QString::fromLatin1(n.text)), QLatin1String(n.whole));
        EXPECT_EQ(average_bpm(QString::fromLatin1(n.text)), QLatin1String(n.bpm));
    }
    EXPECT_EQ(xml_attribute(QString::fromUtf8("Tom & \"Jerry\" <b>\tx\ny\rz ü")),
              QString::fromUtf8("Tom &amp; &quot;Jerry&quot; &lt;b&gt;&#9;x&#10;y&#13;z ü"));
    EXPECT_EQ(file_uri(QString::fromUtf8("/Users/dj/Music/My Track.mp3")),
              QStringLiteral("file://localhost/Users/dj/Music/My%20Track.mp3"));
    EXPECT_EQ(file_uri(QString::fromUtf8("/M/Café: Ночь 🎧 (a+b)~_-.mp3")),
              QStringLiteral("file://localhost/M/Caf%C3%A9%3A%20%D0%9D%D0%BE%D1%87%D1%8C%20%F0%9F%8E%A7%20%28a%2Bb%29~_-.mp3"));
}

TEST(RekordboxXml, WholeDocument)
{
    TableSource tags;
    const QString a = QString::fromUtf8("/music/Café del Mar/Sun & \"Sea\".mp3");
    const QString b = QString::fromUtf8("/music/Ночь/no tags.wav");
    tags.records[a] = {{"title", QString::fromUtf8("Sun & \"Sea\"")}, {"artist", "Kai"},        {"album", "A"},
                       {"genre", "House"},               {"tracknumber", "3/12"}, {"date", "2019-05-01"},
                       {"bpm", "128.5"},                 {"comment", "c"},        {"key", "8A"}};
    const QByteArray want =
        QString::fromUtf8("<?xml version='1.0' encoding='utf-8'?>\n"
             "<DJ_PLAYLISTS Version=\"1.0.0\">\n"
             "  <PRODUCT Name=\"rekordbox\" Version=\"6.0.0\" Company=\"Pioneer DJ\"/>\n"
             "  <COLLECTION Entries=\"2\">\n"
             "    <TRACK TrackID=\"1\" Name=\"Sun &amp; &quot;Sea&quot;\" Artist=\"Kai\" Composer=\"\" Album=\"A\" "
             "Genre=\"House\" Kind=\"MP3 File\" TrackNumber=\"3\" Year=\"2019\" AverageBpm=\"128.50\" Comments=\"c\" "
             "PlayCount=\"0\" Rating=\"0\" "
             "Location=\"file://localhost/music/Caf%C3%A9%20del%20Mar/Sun%20%26%20%22Sea%22.mp3\" Tonality=\"8A\" "
             "Mix=\"\"/>\n"
             "    <TRACK TrackID=\"2\" Name=\"no tags\" Artist=\"\" Composer=\"\" Album=\"\" Genre=\"\" Kind=\"WAV File\" "
             "TrackNumber=\"0\" Year=\"0\" AverageBpm=\"0.00\" Comments=\"\" PlayCount=\"0\" Rating=\"0\" "
             "Location=\"file://localhost/music/%D0%9D%D0%BE%D1%87%D1%8C/no%20tags.wav\" Tonality=\"\" Mix=\"\"/>\n"
             "  </COLLECTION>\n"
             "  <PLAYLISTS>\n"
             "    <NODE Type=\"0\" Name=\"ROOT\" Count=\"1\">\n"
             "      <NODE Name=\"All Tracks\" Type=\"1\" KeyType=\"0\" Entries=\"2\">\n"
             "        <TRACK Key=\"1\"/>\n"
             "        <TRACK Key=\"2\"/>\n"
             "      </NODE>\n"
             "    </NODE>\n"
             "  </PLAYLISTS>\n"
             "</DJ_PLAYLISTS>")
            .toUtf8();
    EXPECT_EQ(rekordbox_xml({a, b}, tags.source()), want);
}

TEST(SeratoM3u, LinesDisplayTextsAndDurations)
{
    const QString dir = test::make_temp_dir(QStringLiteral("m3u"));
    const QString wav = QDir(dir).filePath(QString::fromUtf8("Ночь – 65 s.wav"));
    test::write_sound(wav, test::silence(65.7, 8000, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const QString m4a = QDir(dir).filePath(QString::fromUtf8("Tom & \"Jerry\".m4a"));
    QFile junk(m4a);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not audio");
    junk.close();
    EXPECT_EQ(sndfile_seconds(wav), 65);
    EXPECT_EQ(sndfile_seconds(m4a), -1);

    TableSource tags;
    tags.records[wav] = {{"title", "Night"}, {"artist", QString::fromUtf8("Зоя")}};
    tags.records[m4a] = {{"title", QString::fromUtf8("Tom & \"Jerry\"")}};
    const QString no_title = "/x/No Title.mp3";      // no title entry: the file name
    const QString empty_title = "/x/Empty.flac";     // an empty title entry stays empty
    tags.records[empty_title] = {{"title", ""}, {"artist", "Solo"}};
    const QByteArray doc = serato_m3u({wav, m4a, no_title, empty_title}, tags.source());
    const QString want = QStringLiteral("#EXTM3U\n#EXTINF:65,") + QString::fromUtf8("Зоя - Night\n") + wav +
        QStringLiteral("\n#EXTINF:-1,") + QString::fromUtf8("Tom & \"Jerry\"\n") + m4a +
        QStringLiteral("\n#EXTINF:-1,No Title\n/x/No Title.mp3\n#EXTINF:-1,Solo - \n/x/Empty.flac");
    EXPECT_EQ(QString::fromUtf8(doc), want);
}

} // namespace
} // namespace selvane

namespace selvane {
namespace {

TEST(TraktorNml, LocationsFollowTraktorsOwnForms)
{
    struct Case {
        const char* path;
        const char* volume;
        const char* dir;
        const char* key;
    };
    const Case cases[] = {
        {"/Users/dj/Music/a.mp3", "Macintosh HD", "/:Users/:dj/:Music/:", "Macintosh HD/:Users/:dj/:Music/:a.mp3"},
        {"/Volumes/USB Stick/House/b.mp3", "USB Stick", "/:House/:", "USB Stick/:House/:b.mp3"},
        {"/c.mp3", "Macintosh HD", "/:", "Macintosh HD/:c.mp3"},
        {"/home/dj/Café Ночь/a\\b.mp3", "Macintosh HD", "/:home/:dj/:Café Ночь/:", "Macintosh HD/:home/:dj/:Café Ночь/:a\\b.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const TraktorLocation loc = traktor_location(QString::fromUtf8(c.path));
        EXPECT_EQ(loc.volume, QString::fromUtf8(c.volume));
        EXPECT_EQ(loc.dir, QString::fromUtf8(c.dir));
        EXPECT_EQ(loc.key(), QString::fromUtf8(c.key));
    }
}

TEST(TraktorNml, WholeDocumentAndAnUnreadableSize)
{
    TableSource tags;
    const QString a = QString::fromUtf8("/Volumes/Gig/Sun & \"Sea\".mp3");
    const QString b = QStringLiteral("/Users/dj/no tags.wav");
    tags.records[a] = {{"title", QString::fromUtf8("Sun & \"Sea\"")}, {"artist", "Kai"}, {"genre", "House"}, {"bpm", "fast"}};
    const auto size = [](const QString& path) -> qint64 { return path.endsWith(".mp3") ? 8'705'000 : 1023; };
    QByteArray doc;
    QString error;
    ASSERT_TRUE(traktor_nml({a, b}, tags.source(), &doc, &error, size)) << error.toStdString();
    const QString want = QString::fromUtf8(
        "<?xml version='1.0' encoding='utf-8'?>\n"
        "<NML VERSION=\"19\">\n"
        "  <HEAD COMPANY=\"www.native-instruments.com\" PROGRAM=\"Traktor Pro\"/>\n"
        "  <COLLECTION ENTRIES=\"2\">\n"
        "    <ENTRY TITLE=\"Sun &amp; &quot;Sea&quot;\" ARTIST=\"Kai\">\n"
        "      <LOCATION DIR=\"/:\" FILE=\"Sun &amp; &quot;Sea&quot;.mp3\" VOLUME=\"Gig\" VOLUMEID=\"Gig\"/>\n"
        "      <INFO GENRE=\"House\" FILESIZE=\"8500\"/>\n"
        "      <TEMPO BPM=\"fast\" BPM_QUALITY=\"100\"/>\n"
        "    </ENTRY>\n"
        "    <ENTRY TITLE=\"\" ARTIST=\"\">\n"
        "      <LOCATION DIR=\"/:Users/:dj/:\" FILE=\"no tags.wav\" VOLUME=\"Macintosh HD\" VOLUMEID=\"Macintosh HD\"/>\n"
        "      <INFO GENRE=\"\" FILESIZE=\"0\"/>\n"
        "      <TEMPO BPM=\"0\" BPM_QUALITY=\"100\"/>\n"
        "    </ENTRY>\n"
        "  </COLLECTION>\n"
        "  <SETS/>\n"
        "  <PLAYLISTS>\n"
        "    <NODE TYPE=\"FOLDER\" NAME=\"$ROOT\">\n"
        "      <SUBNODES COUNT=\"1\">\n"
        "        <NODE TYPE=\"PLAYLIST\" NAME=\"Alle Tracks\">\n"
        "          <PLAYLIST ENTRIES=\"2\" TYPE=\"LIST\" UUID=\"\">\n"
        "            <ENTRY>\n"
        "              <PRIMARYKEY TYPE=\"TRACK\" KEY=\"Gig/:Sun &amp; &quot;Sea&quot;.mp3\"/>\n"
        "            </ENTRY>\n"
        "            <ENTRY>\n"
        "              <PRIMARYKEY TYPE=\"TRACK\" KEY=\"Macintosh HD/:Users/:dj/:no tags.wav\"/>\n"
        "            </ENTRY>\n"
        "          </PLAYLIST>\n"
        "        </NODE>\n"
        "      </SUBNODES>\n"
        "    </NODE>\n"
        "  </PLAYLISTS>\n"
        "</NML>");
    EXPECT_EQ(QString::fromUtf8(doc), want);

    // A listed file that vanished: no document, and the reason names it.
    const QString gone = test::make_temp_dir(QStringLiteral("nml")) + QStringLiteral("/gone.mp3");
    EXPECT_FALSE(traktor_nml({gone}, tags.source(), &doc, &error));
    EXPECT_TRUE(error.startsWith(gone + QStringLiteral(": "))) << error.toStdString();
    EXPECT_GT(error.size(), gone.size() + 2);
}

} // namespace
} // namespace selvane

namespace selvane {
namespace {

// Each element's attributes as an XML reader gives them back, in document
// order: "NAME a=v b=w".
QStringList parsed_elements(const QByteArray& document, QString* error)
{
    QXmlStreamReader xml(document);
    QStringList elements;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        QString line = xml.name().toString();
        for (const QXmlStreamAttribute& a : xml.attributes())
            line += QLatin1Char(' ') + a.name().toString() + QLatin1Char('=') + a.value().toString();
        elements << line;
    }
    *error = xml.hasError() ? xml.errorString() : QString();
    return elements;
}

TEST(DjExportForms, WindowsFormsFromAnyHost)
{
    EXPECT_EQ(file_uri(QString::fromUtf8("C:\\Music\\Café Ночь\\My Track.mp3"), PathForms::Windows),
              QStringLiteral("file:///C:/Music/Caf%C3%A9%20%D0%9D%D0%BE%D1%87%D1%8C/My%20Track.mp3"));
    // Outside Windows a colon and a backslash are parts of a name.
    EXPECT_EQ(file_uri(QStringLiteral("/Users/dj/C:\\x.mp3"), PathForms::MacOS),
              QStringLiteral("file://localhost/Users/dj/C%3A%5Cx.mp3"));
    const TraktorLocation loc = traktor_location(QStringLiteral("D:\\DJ\\House Mix\\a & b.mp3"), PathForms::Windows);
    EXPECT_EQ(loc.volume, QStringLiteral("D:"));
    EXPECT_EQ(loc.dir, QStringLiteral("/:DJ/:House Mix/:"));
    EXPECT_EQ(loc.file, QStringLiteral("a & b.mp3"));
    EXPECT_EQ(loc.key(), QStringLiteral("D:/:DJ/:House Mix/:a & b.mp3"));

    TableSource tags;
    const QString track = QString::fromUtf8("C:\\Musik\\Ночь\\no title.wav");
    tags.records[track] = {{"artist", QString::fromUtf8("Зоя")}};
    const auto seconds = [](const QString&) { return 65LL; };
    EXPECT_EQ(QString::fromUtf8(serato_m3u({track, track}, tags.source(), seconds, PathForms::Windows)),
              QStringLiteral("#EXTM3U\r\n#EXTINF:65,") + QString::fromUtf8("Зоя - no title\r\n") + track +
                  QStringLiteral("\r\n#EXTINF:65,") + QString::fromUtf8("Зоя - no title\r\n") + track);
    const QByteArray xml = rekordbox_xml({track}, tags.source(), PathForms::Windows);
    EXPECT_TRUE(xml.contains(
        QByteArray("Kind=\"WAV File\" TrackNumber=\"0\" Year=\"0\" AverageBpm=\"0.00\" Comments=\"\" PlayCount=\"0\" "
                   "Rating=\"0\" Location=\"file:///C:/Musik/%D0%9D%D0%BE%D1%87%D1%8C/no%20title.wav\"")))
        << xml.toStdString();
    EXPECT_EQ(xml.count("\r\n"), xml.count("\n"));
    EXPECT_TRUE(xml.endsWith("</DJ_PLAYLISTS>"));
}

TEST(DjExportForms, XmlReadersGetEveryValueBack)
{
    // Values that need escaping, in both XML documents and both forms.
    const QString title = QString::fromUtf8("Sun & \"Sea\" <Live>\tA\nB\rC — Ночь 🎧");
    struct Case {
        const char* path;
        PathForms forms;
        const char* volume;
    };
    for (const Case& c : {Case{"/Volumes/USB STICK/Café & Co/it's \"on\".mp3", PathForms::MacOS, "USB STICK"},
                          Case{"E:\\Sets\\<2024>\\Ночь.mp3", PathForms::Windows, "E:"}}) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        TableSource tags;
        tags.records[path] = {{"title", title}, {"artist", QStringLiteral("A&B")}, {"bpm", QStringLiteral("128.5")}};
        QString error;
        const QStringList rb = parsed_elements(rekordbox_xml({path}, tags.source(), c.forms), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(rb.size(), 8);
        EXPECT_TRUE(rb[3].startsWith(QStringLiteral("TRACK TrackID=1 Name=") + title + QStringLiteral(" Artist=A&B ")))
            << rb[3].toStdString();
        EXPECT_TRUE(rb[3].contains(QStringLiteral(" AverageBpm=128.50 "))) << rb[3].toStdString();

        QByteArray nml;
        ASSERT_TRUE(traktor_nml({path}, tags.source(), &nml, &error, [](const QString&) { return 2048; }, c.forms));
        const QStringList tk = parsed_elements(nml, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        ASSERT_EQ(tk.size(), 15);
        const TraktorLocation loc = traktor_location(path, c.forms);
        EXPECT_EQ(loc.volume, QString::fromUtf8(c.volume));
        EXPECT_EQ(tk[3], QStringLiteral("ENTRY TITLE=") + title + QStringLiteral(" ARTIST=A&B"));
        EXPECT_EQ(tk[4], QStringLiteral("LOCATION DIR=%1 FILE=%2 VOLUME=%3 VOLUMEID=%3").arg(loc.dir, loc.file, loc.volume));
        EXPECT_EQ(tk[6], QStringLiteral("TEMPO BPM=128.5 BPM_QUALITY=100"));
        EXPECT_EQ(tk[14], QStringLiteral("PRIMARYKEY TYPE=TRACK KEY=") + loc.key());
    }
}

} // namespace
} // namespace selvane
