/*
 * Checks the three DJ export writers: the rekordbox XML, the M3U list and the Traktor NML. Each
 * writer takes a list of paths, a source of tags, a source of audio facts and the path form to
 * write. Most tests feed tables for tags and facts, so no file is opened and the whole text can be
 * compared; passing the path form makes the outcome independent of the host. Others use real sound
 * files, with read_audio_facts and read_tags as sources, or parse the XML again to prove that
 * escaped values come back.
 */
#include "exchange/dj_exports.h"
#include "support/audio_fixtures.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"
#include "tags/tag_file.h"
#include "xml_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <gtest/gtest.h>

namespace selvane {
namespace {

using test::TableSource;

// What a collection is told of each file, by path.
AudioFactsSource facts_table(const QHash<QString, AudioFacts>& facts)
{
    // The lambda holds its own copy of the hash, so a table passed as a temporary can go away
    // before the writer runs. A path that is not in the table gets default-constructed facts.
    return [facts](const QString& path) { return facts.value(path); };
}

// One record with a value for nearly every exported attribute, in forms that need converting: a
// track number with a total, a full date, a decimal comma and a key such as 8A. Both
// whole-document tests copy it, so a test may change its copy without touching the shared one.
const TagRecord& full_record()
{
    static const TagRecord r{{"title", QString::fromUtf8("Sun & \"Sea\"")},
                             {"artist", "Kai"},
                             {"album", "A"},
                             {"genre", "House"},
                             {"tracknumber", "3/12"},
                             {"date", "2019-05-01"},
                             {"bpm", "128,5"},
                             {"comment", "c"},
                             {"key", "8A"},
                             {"rating", "4"},
                             {"composer", QString::fromUtf8("Zoë")},
                             {"publisher", "Kompakt"}};
    return r;
}

TEST(RekordboxXml, WholeDocument)
{
    TableSource tags;
    const QString a = QString::fromUtf8("/music/Café del Mar/Sun & \"Sea\".mp3");
    const QString b = QString::fromUtf8("/music/Ночь/no tags.wav");
    tags.records[a] = full_record();
    // The facts are size in bytes, length in seconds, bit rate in kbit/s and sample rate. The
    // second file stands for one whose audio could not be read: -1 seconds and zero rates mean
    // unknown, while its size is still known.
    const auto facts = facts_table({{a, {8'705'000, 245.8, 320, 44100}}, {b, {1023, -1, 0, 0}}});
    // Conversions to follow: 3/12 becomes track 3, the date becomes 2019, 128,5 becomes 128.50,
    // 245.8 seconds are cut to 245, and rating 4 becomes 204, which is 51 per star. Unknown length
    // and rates drop their attributes, as does a missing publisher, but other empty texts stay as
    // empty attributes. A file without a title is named after its file, without the extension. The
    // location is percent-encoded UTF-8, so its & is %26 and needs no XML entity. Playlist keys
    // repeat the TrackID values.
    const QByteArray want =
        QString::fromUtf8("<?xml version='1.0' encoding='utf-8'?>\n"
             "<DJ_PLAYLISTS Version=\"1.0.0\">\n"
             "  <PRODUCT Name=\"rekordbox\" Version=\"6.0.0\" Company=\"Pioneer DJ\"/>\n"
             "  <COLLECTION Entries=\"2\">\n"
             "    <TRACK TrackID=\"1\" Name=\"Sun &amp; &quot;Sea&quot;\" Artist=\"Kai\" Composer=\"Zoë\" Album=\"A\" "
             "Genre=\"House\" Kind=\"MP3 File\" Size=\"8705000\" TotalTime=\"245\" TrackNumber=\"3\" Year=\"2019\" "
             "AverageBpm=\"128.50\" BitRate=\"320\" SampleRate=\"44100\" Comments=\"c\" PlayCount=\"0\" Rating=\"204\" "
             "Location=\"file://localhost/music/Caf%C3%A9%20del%20Mar/Sun%20%26%20%22Sea%22.mp3\" Tonality=\"Am\" "
             "Label=\"Kompakt\" Mix=\"\"/>\n"
             "    <TRACK TrackID=\"2\" Name=\"no tags\" Artist=\"\" Composer=\"\" Album=\"\" Genre=\"\" Kind=\"WAV File\" "
             "Size=\"1023\" TrackNumber=\"0\" Year=\"0\" AverageBpm=\"0.00\" Comments=\"\" PlayCount=\"0\" Rating=\"0\" "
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
    EXPECT_EQ(rekordbox_xml({a, b}, tags.source(), facts, PathForms::MacOS), want);
}

TEST(SeratoM3u, LinesDisplayTextsAndDurations)
{
    const QString dir = test::make_temp_dir(QStringLiteral("m3u"));
    const QString wav = QDir(dir).filePath(QString::fromUtf8("Ночь – 65 s.wav"));
    // The fraction .7 shows that the list cuts seconds and does not round them: 65.7 must appear
    // as 65.
    test::write_sound(wav, test::silence(65.7, 8000, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const QString m4a = QDir(dir).filePath(QString::fromUtf8("Tom & \"Jerry\".m4a"));
    QFile junk(m4a);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not audio");
    // Closing flushes the text to disk before read_audio_facts opens the file below.
    junk.close();
    EXPECT_NEAR(read_audio_facts(wav).seconds, 65.7, 0.01);
    // A file that exists but holds no audio reports -1 seconds, which the list passes on as its
    // own -1.
    EXPECT_EQ(read_audio_facts(m4a).seconds, -1);

    TableSource tags;
    tags.records[wav] = {{"title", "Night"}, {"artist", QString::fromUtf8("Зоя")}};
    tags.records[m4a] = {{"title", QString::fromUtf8("Tom & \"Jerry\"")}};
    const QString no_title = "/x/No Title.mp3";      // no title entry: the file name
    const QString empty_title = "/x/Empty.flac";     // an empty title entry stays empty
    tags.records[empty_title] = {{"title", ""}, {"artist", "Solo"}};
    const QByteArray doc = serato_m3u({wav, m4a, no_title, empty_title}, tags.source(), read_audio_facts,
                                      PathForms::MacOS);
    // The display text is "artist - title", or the title alone where no artist is given. An empty
    // title keeps the separator, hence "Solo - ". The two /x paths do not exist, and their entries
    // are still written with length -1. In this path form lines end in LF, with none after the
    // last path.
    const QString want = QStringLiteral("#EXTM3U\n#EXTINF:65,") + QString::fromUtf8("Зоя - Night\n") + wav +
        QStringLiteral("\n#EXTINF:-1,") + QString::fromUtf8("Tom & \"Jerry\"\n") + m4a +
        QStringLiteral("\n#EXTINF:-1,No Title\n/x/No Title.mp3\n#EXTINF:-1,Solo - \n/x/Empty.flac");
    EXPECT_EQ(QString::fromUtf8(doc), want);
}

TEST(TraktorNml, LocationsFollowTraktorsOwnForms)
{
    struct Case {
        const char* path;
        const char* volume;
        const char* dir;
        const char* key;
    };
    // Each folder is introduced by /: and the directory also ends with it, so a file at the root
    // has just /: as its directory. Under /Volumes the next folder is the volume and both are
    // dropped from the directory; other paths belong to the start-up volume. In this form a
    // backslash is an ordinary character, so a\b.mp3 stays one file name.
    const Case cases[] = {
        {"/Users/dj/Music/a.mp3", "Macintosh HD", "/:Users/:dj/:Music/:", "Macintosh HD/:Users/:dj/:Music/:a.mp3"},
        {"/Volumes/USB Stick/House/b.mp3", "USB Stick", "/:House/:", "USB Stick/:House/:b.mp3"},
        {"/c.mp3", "Macintosh HD", "/:", "Macintosh HD/:c.mp3"},
        {"/home/dj/Café Ночь/a\\b.mp3", "Macintosh HD", "/:home/:dj/:Café Ночь/:", "Macintosh HD/:home/:dj/:Café Ночь/:a\\b.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const TraktorLocation loc = traktor_location(QString::fromUtf8(c.path), PathForms::MacOS);
        // The start-up volume keeps the name the system gives it on a Mac.
        const QString volume = QString::fromUtf8(c.volume) == QLatin1String("Macintosh HD") ? startup_volume_name()
                                                                                           : QString::fromUtf8(c.volume);
        EXPECT_EQ(loc.volume, volume);
        EXPECT_EQ(loc.dir, QString::fromUtf8(c.dir));
        // The expected key swaps the table's volume for the one in use: "Macintosh HD/:c.mp3"
        // loses its first 12 characters and /:c.mp3 is put behind the real name.
        EXPECT_EQ(loc.key(), volume + QString::fromUtf8(c.key).mid(QString::fromUtf8(c.volume).size()));
    }
}

TEST(TraktorNml, WholeDocumentAndAnUnreadableSize)
{
    TableSource tags;
    const QString a = QString::fromUtf8("/Volumes/Gig/Sun & \"Sea\".mp3");
    const QString b = QStringLiteral("/Volumes/Gig/only bpm.wav");
    tags.records[a] = full_record();
    tags.records[a].insert("bpm", "fast"); // no tempo: no TEMPO element
    // The spaces around 124 must be trimmed before the number is read; the result is 124.000000.
    tags.records[b] = {{"bpm", " 124 "}};
    // The sizes probe the conversion to whole units of 1024 bytes: 8705000 gives 8500, and 1023
    // gives 0.
    const auto facts = facts_table({{a, {8'705'000, 245.8, 320, 44100}}, {b, {1023, -1, 0, 0}}});
    QByteArray doc;
    QString error;
    ASSERT_TRUE(traktor_nml({a, b}, tags.source(), &doc, &error, facts, PathForms::MacOS)) << error.toStdString();
    // Differs from the other collection in several ways: the bit rate is in bits, 320 becoming
    // 320000, the date loses its leading zeros, and 8A turns into KEY 1m with MUSICAL_KEY 21. A
    // missing title stays empty and is not replaced by the file name. ALBUM, MUSICAL_KEY and TEMPO
    // are written only where there is something to put in them, but GENRE, RANKING and FILESIZE
    // appear even when empty or zero.
    const QString want = QString::fromUtf8(
        "<?xml version='1.0' encoding='utf-8'?>\n"
        "<NML VERSION=\"19\">\n"
        "  <HEAD COMPANY=\"www.native-instruments.com\" PROGRAM=\"Traktor Pro\"/>\n"
        "  <COLLECTION ENTRIES=\"2\">\n"
        "    <ENTRY TITLE=\"Sun &amp; &quot;Sea&quot;\" ARTIST=\"Kai\">\n"
        "      <LOCATION DIR=\"/:\" FILE=\"Sun &amp; &quot;Sea&quot;.mp3\" VOLUME=\"Gig\" VOLUMEID=\"Gig\"/>\n"
        "      <ALBUM TRACK=\"3\" TITLE=\"A\"/>\n"
        "      <INFO BITRATE=\"320000\" GENRE=\"House\" LABEL=\"Kompakt\" COMMENT=\"c\" COMPOSER=\"Zoë\" KEY=\"1m\" "
        "PLAYTIME=\"245\" PLAYTIME_FLOAT=\"245.800000\" RANKING=\"204\" RELEASE_DATE=\"2019/5/1\" FILESIZE=\"8500\"/>\n"
        "      <MUSICAL_KEY VALUE=\"21\"/>\n"
        "    </ENTRY>\n"
        "    <ENTRY TITLE=\"\" ARTIST=\"\">\n"
        "      <LOCATION DIR=\"/:\" FILE=\"only bpm.wav\" VOLUME=\"Gig\" VOLUMEID=\"Gig\"/>\n"
        "      <INFO GENRE=\"\" RANKING=\"0\" FILESIZE=\"0\"/>\n"
        "      <TEMPO BPM=\"124.000000\" BPM_QUALITY=\"100\"/>\n"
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
        "              <PRIMARYKEY TYPE=\"TRACK\" KEY=\"Gig/:only bpm.wav\"/>\n"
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
    // This call passes no facts table, so the default source has to look at the disk, where the
    // file is missing.
    EXPECT_FALSE(traktor_nml({gone}, tags.source(), &doc, &error));
    EXPECT_TRUE(error.startsWith(gone + QStringLiteral(": "))) << error.toStdString();
    // Longer than the path, colon and space together, so some reason must follow them.
    EXPECT_GT(error.size(), gone.size() + 2);
}

// A real MP3 made by ffmpeg and tagged by the writer: both collections carry
// what the file and its tag say, read back attribute by attribute.
TEST(DjExportForms, ARealFileReadBackAttributeByAttribute)
{
    const QString dir = test::make_temp_dir(QString::fromUtf8("Set Ночь"));
    const QString mp3 = QDir(dir).filePath(QString::fromUtf8("Nacht & Tag – Fm.mp3"));
    test::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3.5:sample_rate=44100", "-b:a", "128k", mp3});
    // The tags go in before the facts are read, because they change the file size and with it the
    // average bit rate compared below.
    ASSERT_EQ(write_tags(mp3, {{"title", "Nacht"}, {"album", QString::fromUtf8("Tag & Nacht")}, {"tracknumber", "7/12"},
                               {"key", "Fm"}, {"rating", "3"}, {"bpm", "124,5"}, {"date", "2021-03-09"}}, {}),
              SAVED_TEXT);
    const AudioFacts facts = read_audio_facts(mp3);
    // The encoder may pad the sound a little, hence the tolerance. The length must stay below 4
    // seconds for the "3" expected in both documents.
    ASSERT_NEAR(facts.seconds, 3.5, 0.1);

    QString error;
    // Collects the TRACK elements in document order, so index 0 is the one in the collection.
    const auto rb = test::named(test::read_xml(rekordbox_xml({mp3}, read_tags), &error), "TRACK");
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(rb.size(), 2); // the collection's and the playlist's
    // Worked values: three stars give 3 x 51 = 153, 124,5 gives 124.50, 7/12 gives 7, and about
    // 3.5 seconds are cut to 3. The size is taken from the file itself, since it depends on the
    // encoder.
    const QHash<QString, QString> want_rb{{"TotalTime", "3"},        {"Size", QString::number(QFileInfo(mp3).size())},
                                          {"SampleRate", "44100"},
                                          {"Rating", "153"},         {"Tonality", "Fm"},
                                          {"AverageBpm", "124.50"},  {"Kind", "MP3 File"},
                                          {"TrackNumber", "7"},      {"Year", "2021"},
                                          {"Album", QString::fromUtf8("Tag & Nacht")}};
    for (auto it = want_rb.cbegin(); it != want_rb.cend(); ++it)
        EXPECT_EQ(rb[0].attributes.value(it.key()), it.value()) << it.key().toStdString();
    // The reader's average over the file, the tag included.
    EXPECT_NEAR(rb[0].attributes.value("BitRate").toInt(), 128, 2);
    EXPECT_EQ(rb[0].attributes.value("BitRate").toInt(), facts.bitrate);
    // Rekordbox's own order, the attributes without a value left out.
    EXPECT_EQ(rb[0].order, QString("TrackID Name Artist Composer Album Genre Kind Size TotalTime TrackNumber Year "
                                   "AverageBpm BitRate SampleRate Comments PlayCount Rating Location Tonality Mix")
                               .split(' '));

    QByteArray nml;
    ASSERT_TRUE(traktor_nml({mp3}, read_tags, &nml, &error)) << error.toStdString();
    const auto tk = test::read_xml(nml, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const auto album = test::named(tk, "ALBUM");
    ASSERT_EQ(album.size(), 1);
    EXPECT_EQ(album[0].attributes, (QHash<QString, QString>{{"TRACK", "7"}, {"TITLE", QString::fromUtf8("Tag & Nacht")}}));
    const auto info = test::named(tk, "INFO");
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info[0].attributes.value("PLAYTIME"), "3");
    // The attribute carries six decimals, so it can differ from the measured length by rounding
    // alone.
    EXPECT_NEAR(info[0].attributes.value("PLAYTIME_FLOAT").toDouble(), facts.seconds, 1e-6);
    EXPECT_EQ(info[0].attributes.value("RANKING"), "153");
    EXPECT_EQ(info[0].attributes.value("KEY"), "9m");
    EXPECT_EQ(info[0].attributes.value("RELEASE_DATE"), "2021/3/9");
    EXPECT_EQ(info[0].attributes.value("BITRATE"), QString::number(facts.bitrate * 1000));
    EXPECT_EQ(info[0].attributes.value("FILESIZE"), QString::number(QFileInfo(mp3).size() / 1024));
    // value(0) gives an empty element when the list is empty, so a missing MUSICAL_KEY or TEMPO
    // shows up as a failed comparison and not as an access out of range.
    EXPECT_EQ(test::named(tk, "MUSICAL_KEY").value(0).attributes.value("VALUE"), "17");
    EXPECT_EQ(test::named(tk, "TEMPO").value(0).attributes.value("BPM"), "124.500000");
}

TEST(DjExportForms, WindowsFormsFromAnyHost)
{
    // Here the backslash separates folders and the drive with its colon is the volume; the
    // directory again starts and ends with /:.
    const TraktorLocation loc = traktor_location(QStringLiteral("D:\\DJ\\House Mix\\a & b.mp3"), PathForms::Windows);
    EXPECT_EQ(loc.volume, QStringLiteral("D:"));
    EXPECT_EQ(loc.dir, QStringLiteral("/:DJ/:House Mix/:"));
    EXPECT_EQ(loc.file, QStringLiteral("a & b.mp3"));
    EXPECT_EQ(loc.key(), QStringLiteral("D:/:DJ/:House Mix/:a & b.mp3"));

    TableSource tags;
    const QString track = QString::fromUtf8("C:\\Musik\\Ночь\\no title.wav");
    tags.records[track] = {{"artist", QString::fromUtf8("Зоя")}};
    const auto facts = facts_table({{track, {4096, 65.4, 0, 0}}});
    // The track is listed twice and must appear twice, as repeats in a playlist are kept. Its
    // title comes from the file name, 65.4 seconds become 65, and this path form ends lines in
    // CRLF, with none after the last.
    EXPECT_EQ(QString::fromUtf8(serato_m3u({track, track}, tags.source(), facts, PathForms::Windows)),
              QStringLiteral("#EXTM3U\r\n#EXTINF:65,") + QString::fromUtf8("Зоя - no title\r\n") + track +
                  QStringLiteral("\r\n#EXTINF:65,") + QString::fromUtf8("Зоя - no title\r\n") + track);
    const QByteArray xml = rekordbox_xml({track}, tags.source(), facts, PathForms::Windows);
    // The drive letter stays readable in the location and backslashes become slashes. The expected
    // run of attributes also proves that the zero bit rate and sample rate are left out, since
    // Comments directly follows AverageBpm.
    EXPECT_TRUE(xml.contains(
        QByteArray("Kind=\"WAV File\" Size=\"4096\" TotalTime=\"65\" TrackNumber=\"0\" Year=\"0\" AverageBpm=\"0.00\" "
                   "Comments=\"\" PlayCount=\"0\" Rating=\"0\" "
                   "Location=\"file://localhost/C:/Musik/%D0%9D%D0%BE%D1%87%D1%8C/no%20title.wav\"")))
        << xml.toStdString();
    // Equal counts mean that no LF stands without a CR before it.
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
    // The title holds a tab, an LF and a CR, which an XML reader turns into spaces when they stand
    // unescaped in an attribute. They come back only if the writer emits character references. The
    // paths add &, quotes and angle brackets for the location attributes.
    for (const Case& c : {Case{"/Volumes/USB STICK/Café & Co/it's \"on\".mp3", PathForms::MacOS, "USB STICK"},
                          Case{"E:\\Sets\\<2024>\\Ночь.mp3", PathForms::Windows, "E:"}}) {
        SCOPED_TRACE(c.path);
        const QString path = QString::fromUtf8(c.path);
        TableSource tags;
        tags.records[path] = {{"title", title}, {"artist", QStringLiteral("A&B")}, {"bpm", QStringLiteral("128.5")}};
        const auto facts = facts_table({{path, {2048, -1, 0, 0}}});
        QString error;
        const auto rb = test::read_xml(rekordbox_xml({path}, tags.source(), facts, c.forms), &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // Eight elements in document order: the root, PRODUCT, COLLECTION, the track at index 3,
        // PLAYLISTS, two nodes and the playlist's track. The fixed count guards the index used
        // below.
        ASSERT_EQ(rb.size(), 8);
        EXPECT_EQ(rb[3].attributes.value("Name"), title);
        EXPECT_EQ(rb[3].attributes.value("Artist"), "A&B");
        EXPECT_EQ(rb[3].attributes.value("AverageBpm"), "128.50");

        QByteArray nml;
        ASSERT_TRUE(traktor_nml({path}, tags.source(), &nml, &error, facts, c.forms));
        const auto tk = test::read_xml(nml, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // With neither album, track number nor key, ALBUM and MUSICAL_KEY are absent. That puts
        // ENTRY at 3, LOCATION at 4, INFO at 5, TEMPO at 6 and the playlist's PRIMARYKEY last, at
        // 14. Adding such a tag to the record would shift these positions.
        ASSERT_EQ(tk.size(), 15);
        const TraktorLocation loc = traktor_location(path, c.forms);
        EXPECT_EQ(loc.volume, QString::fromUtf8(c.volume));
        EXPECT_EQ(tk[3].attributes, (QHash<QString, QString>{{"TITLE", title}, {"ARTIST", "A&B"}}));
        EXPECT_EQ(tk[4].attributes, (QHash<QString, QString>{
                                        {"DIR", loc.dir}, {"FILE", loc.file}, {"VOLUME", loc.volume}, {"VOLUMEID", loc.volume}}));
        EXPECT_EQ(tk[6].attributes, (QHash<QString, QString>{{"BPM", "128.500000"}, {"BPM_QUALITY", "100"}}));
        // The playlist finds its track by this key alone, so it must equal the volume, directory
        // and file name of the collection's entry after unescaping.
        EXPECT_EQ(tk[14].attributes.value("KEY"), loc.key());
    }
}

} // namespace
} // namespace selvane
