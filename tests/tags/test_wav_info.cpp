// A WAV file's RIFF LIST/INFO tag (what ffmpeg, Windows and audio editors
// write) is read beside the id3 chunk and kept in step by every save: the
// sub-chunks of changed fields rewritten, those of cleared fields removed,
// every other sub-chunk and chunk byte for byte, the RIFF layout correct, and
// no INFO list added to a file that had none.

#include "support/audio_fixtures.h"
#include "support/mutagen_view.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"
#include "old_tags_support.h"
#include "tags/tag_file.h"
#include "tags/wav_info.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <taglib/infotag.h>
#include <taglib/wavfile.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <vector>

using namespace selvane;
using test::le32;

namespace {

// A chunk or sub-chunk as it lies in the file: identifier, data, and its
// whole bytes (header, data, pad byte).
struct Piece {
    QByteArray id;
    QByteArray data;
    QByteArray bytes;
};

// The pieces from `begin` on, each with its pad byte; fails the test unless
// they run exactly to the end.
std::vector<Piece> pieces(const QByteArray& in, qsizetype begin)
{
    std::vector<Piece> out;
    qsizetype pos = begin;
    while (pos < in.size()) {
        EXPECT_GE(in.size() - pos, 8) << "a header cut short at " << pos;
        if (in.size() - pos < 8)
            break;
        const quint32 size = qFromLittleEndian<quint32>(in.constData() + pos + 4);
        const qsizetype whole = 8 + qsizetype(size) + (size & 1);
        EXPECT_LE(whole, in.size() - pos) << in.mid(pos, 4).toStdString() << " runs past the end";
        out.push_back({in.mid(pos, 4), in.mid(pos + 8, size), in.mid(pos, whole)});
        pos += whole;
    }
    return out;
}

// The top-level chunks of a WAV file; fails the test unless the RIFF size is
// the length less 8.
std::vector<Piece> riff_chunks(const QByteArray& file)
{
    EXPECT_TRUE(file.startsWith("RIFF") && file.mid(8, 4) == "WAVE");
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 4), quint32(file.size() - 8));
    return pieces(file, 12);
}

// The sub-chunks of the file's INFO list; none without one.
std::optional<std::vector<Piece>> info_of(const QByteArray& file)
{
    for (const Piece& c : riff_chunks(file)) {
        if (c.id == "LIST" && c.data.startsWith("INFO"))
            return pieces(c.data, 4);
    }
    return std::nullopt;
}

QStringList ids(const std::vector<Piece>& list)
{
    QStringList out;
    for (const Piece& p : list)
        out << QString::fromLatin1(p.id);
    return out;
}

const Piece* find(const std::vector<Piece>& list, const QByteArray& id)
{
    for (const Piece& p : list) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

// A RIFF INFO sub-chunk as older Windows tools wrote it: 8-bit text and its
// zero byte, padded to an even size.
QByteArray sub(const char* id, const QByteArray& text)
{
    const QByteArray data = text + '\0';
    return QByteArray(id, 4) + le32(quint32(data.size())) + data + (data.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// What ffmpeg writes: `ffmpeg -f lavfi -i sine=d=1 -metadata ... out.wav`.
void ffmpeg_wav(const QString& path)
{
    test::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=1"),
                  QStringLiteral("-metadata"), QStringLiteral("title=Strobe"), QStringLiteral("-metadata"),
                  QStringLiteral("artist=deadmau5"), QStringLiteral("-metadata"),
                  QStringLiteral("album=For Lack of a Better Name"), QStringLiteral("-metadata"),
                  QStringLiteral("date=2009"), QStringLiteral("-metadata"), QStringLiteral("genre=Deep House"),
                  QStringLiteral("-metadata"), QStringLiteral("comment=Promo only"), QStringLiteral("-metadata"),
                  QStringLiteral("track=7"), path});
}

// What an older editor leaves: a cue label list (LIST/adtl) before the INFO
// list, odd-sized sub-chunks with their pad bytes, Windows-1252 text, an
// engineer (IENG) and a program name (ISFT) it does not own, and an id3
// chunk of a later tagger whose title wins over INAM.
void editor_wav(const QString& path)
{
    const QByteArray adtl = "adtl" + QByteArray("labl") + le32(9) + le32(1) + QByteArray("Drop", 5) + '\0';
    const QByteArray info = "INFO" + sub("INAM", "Caf\xe9 Solo") + sub("IART", "Mot\xf6rhead") + sub("IENG", "Studio X") +
                            sub("ICRD", "1998-07-01") + sub("ISFT", "Sound Forge 4.5");
    const QByteArray id3 = test::id3_tag(3, test::id3_frame("TIT2", test::bytes("\x00"
                                                                                "Ace of Spades")));
    QList<test::Chunk> chunks = test::pcm_chunks(101);
    chunks.insert(1, {"LIST", adtl});
    chunks.insert(2, {"LIST", info});
    chunks.append({"id3 ", id3});
    test::write_file(path, test::wav_file(chunks));
}

// TagLib's view of the INFO list, with a Latin-1 reader where the list is
// not UTF-8 (TagLib's default reads UTF-8).
struct Latin1 : TagLib::RIFF::Info::StringHandler {
    TagLib::String parse(const TagLib::ByteVector& data) const override
    {
        return TagLib::String(data.mid(0, data.find('\0') < 0 ? data.size() : data.find('\0')), TagLib::String::Latin1);
    }
};

TagRecord taglib_info(const QString& path, bool latin1)
{
    static const Latin1 latin1_handler;
    TagLib::RIFF::Info::Tag::setStringHandler(latin1 ? &latin1_handler : nullptr);
    TagRecord out;
    {
        TagLib::RIFF::WAV::File file(QFile::encodeName(path).constData());
        if (file.isValid() && file.hasInfoTag()) {
            const TagLib::RIFF::Info::Tag* tag = file.InfoTag();
            const auto put = [&](const char* key, const char* id) {
                const QString text = QString::fromStdString(tag->fieldText(id).to8Bit(true));
                if (!text.isEmpty())
                    out.insert(QLatin1String(key), text);
            };
            put("title", "INAM");
            put("artist", "IART");
            put("album", "IPRD");
            put("date", "ICRD");
            put("genre", "IGNR");
            put("comment", "ICMT");
            put("tracknumber", "IPRT");
        }
    }
    TagLib::RIFF::Info::Tag::setStringHandler(nullptr);
    return out;
}

// ffprobe's tags of the file (INFO and id3 chunk together).
QJsonObject ffprobe_tags(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format_tags"), QStringLiteral("-of"), QStringLiteral("json"),
                                            path});
    EXPECT_TRUE(probe.waitForFinished(60000));
    return QJsonDocument::fromJson(probe.readAllStandardOutput())
        .object()
        .value(QStringLiteral("format"))
        .toObject()
        .value(QStringLiteral("tags"))
        .toObject();
}

ino_t inode_of(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

struct Case {
    const char* name;
    QString file;
    std::function<void(const QString&)> make;
    TagRecord change;
    // The INFO list after the save by TagLib (none: the file has none), its
    // sub-chunks in order, and those that keep their bytes.
    std::optional<TagRecord> info;
    QStringList order;
    QStringList kept;
    bool latin1 = false;
    std::optional<bool> in_place = std::nullopt;
};

} // namespace

TEST(WavInfo, SavesKeepTheInfoListInStepAndEverythingElseAsItWas)
{
    const QString dir = test::make_temp_dir(QStringLiteral("wav info"));
    const std::vector<Case> cases{
        {"ffmpeg: title outside Latin-1, comment cleared, genre changed",
         QStringLiteral("deadmau5 – Strobe (ffmpeg) 🎧.wav"),
         ffmpeg_wav,
         {{"title", "Ночь – Extended Mix"}, {"comment", ""}, {"genre", "Tech House Minimal"}},
         TagRecord{{"title", "Ночь – Extended Mix"},
                   {"artist", "deadmau5"},
                   {"album", "For Lack of a Better Name"},
                   {"date", "2009"},
                   {"genre", "Tech House Minimal"},
                   {"tracknumber", "7"}},
         {"IART", "ICRD", "IGNR", "INAM", "IPRD", "IPRT", "ISFT"},
         {"IART", "ICRD", "IPRD", "IPRT", "ISFT"}},
        {"ffmpeg: a genre of the same length goes in place",
         QStringLiteral("Strobe – same size.wav"),
         ffmpeg_wav,
         {{"genre", "Tech House"}},
         TagRecord{{"title", "Strobe"},
                   {"artist", "deadmau5"},
                   {"album", "For Lack of a Better Name"},
                   {"date", "2009"},
                   {"genre", "Tech House"},
                   {"comment", "Promo only"},
                   {"tracknumber", "7"}},
         {"IART", "ICMT", "ICRD", "IGNR", "INAM", "IPRD", "IPRT", "ISFT"},
         {"IART", "ICMT", "ICRD", "INAM", "IPRD", "IPRT", "ISFT"},
         false,
         true},
        {"editor: Windows-1252 text, odd sizes, a cue list, fields added and removed",
         QStringLiteral("Motörhead – Ace of Spades (Sound Forge).wav"),
         editor_wav,
         {{"artist", "Motörhead & Girlschool"}, {"date", ""}, {"genre", "Heavy Metal"}, {"tracknumber", "1"}},
         TagRecord{{"title", "Café Solo"}, {"artist", "Motörhead & Girlschool"}, {"genre", "Heavy Metal"}, {"tracknumber", "1"}},
         {"INAM", "IART", "IENG", "ISFT", "IGNR", "IPRT"},
         {"INAM", "IENG", "ISFT"},
         true},
        {"no INFO list: none is added",
         QStringLiteral("Plain – ohne Info.wav"),
         [](const QString& p) {
             QList<test::Chunk> chunks = test::pcm_chunks(33);
             chunks.insert(1, {"LIST", "adtl" + QByteArray("labl") + le32(6) + le32(2) + test::bytes("A\x00")});
             test::write_file(p, test::wav_file(chunks));
         },
         {{"title", "Plain"}, {"genre", "House"}},
         std::nullopt,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(dir).filePath(c.file);
        c.make(path);
        const QByteArray old_bytes = test::read_file(path);
        const auto old_info = info_of(old_bytes);
        ASSERT_EQ(old_info.has_value(), c.info.has_value());
        const ino_t inode = inode_of(path);
        const TagSaveResult result = test::save_changes(path, c.change);
        ASSERT_TRUE(result.saved()) << result.message().toStdString();
        const QByteArray now = test::read_file(path);
        if (c.in_place) {
            EXPECT_EQ(inode_of(path) == inode, *c.in_place);
        }

        // Every chunk but the INFO list and the tag chunk comes back byte for
        // byte, in its order.
        const auto others = [](const QByteArray& file) {
            std::vector<QByteArray> out;
            for (const Piece& p : riff_chunks(file)) {
                if (p.id != "id3 " && !(p.id == "LIST" && p.data.startsWith("INFO")))
                    out.push_back(p.bytes);
            }
            return out;
        };
        EXPECT_TRUE(others(now) == others(old_bytes));

        const auto info = info_of(now);
        ASSERT_EQ(info.has_value(), c.info.has_value());
        if (info) {
            EXPECT_EQ(ids(*info), c.order);
            for (const QString& id : c.kept) {
                const Piece* before = find(*old_info, id.toLatin1());
                const Piece* after = find(*info, id.toLatin1());
                ASSERT_TRUE(before && after) << id.toStdString();
                EXPECT_TRUE(before->bytes == after->bytes) << id.toStdString();
            }
            EXPECT_EQ(taglib_info(path, c.latin1), *c.info);
        }
        // Every reader shows the record: this program, mutagen (the id3
        // chunk), ffprobe (INFO and id3 chunk), a cleared field nowhere.
        const TagRecord read = read_tags(path);
        const auto view = test::mutagen_view(path);
        ASSERT_TRUE(view);
        const QJsonObject probed = ffprobe_tags(path);
        for (auto it = c.change.cbegin(); it != c.change.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_EQ(read.value(it.key()), it.value());
            static const QHash<QString, QString> frame{{QStringLiteral("title"), QStringLiteral("TIT2")},
                                                       {QStringLiteral("artist"), QStringLiteral("TPE1")},
                                                       {QStringLiteral("genre"), QStringLiteral("TCON")},
                                                       {QStringLiteral("comment"), QStringLiteral("COMM")}};
            if (frame.contains(it.key())) {
                EXPECT_EQ(test::mutagen_frame_text(*view, frame.value(it.key())),
                          it.value().isEmpty() ? QStringList() : QStringList{it.value()});
            }
            // ffprobe reads INFO as UTF-8: the 8-bit text of an older tool
            // shows as it always did there.
            bool ascii = true;
            for (const QChar ch : it.value())
                ascii = ascii && ch.unicode() < 0x80;
            if (c.latin1 && !ascii)
                continue;
            const QString probe_key = it.key() == QLatin1String("tracknumber") ? QStringLiteral("track") : it.key();
            EXPECT_EQ(probed.value(probe_key).toString(), it.value()) << QJsonDocument(probed).toJson().toStdString();
        }
    }
}

TEST(WavInfo, InfoFillsWhatTheId3ChunkLacksAndReadsUtf8OrWindows1252)
{
    const QString dir = test::make_temp_dir(QStringLiteral("wav info read"));
    const QString editor = QDir(dir).filePath(QStringLiteral("Motörhead.wav"));
    editor_wav(editor);
    // The id3 chunk's title wins; INFO gives the rest, Windows-1252 decoded.
    const TagRecord record = read_tags(editor);
    EXPECT_EQ(record.value("title"), "Ace of Spades");
    EXPECT_EQ(record.value("artist"), "Motörhead");
    EXPECT_EQ(record.value("date"), "1998-07-01");

    const QString ffmpeg = QDir(dir).filePath(QStringLiteral("Strobe.wav"));
    ffmpeg_wav(ffmpeg);
    EXPECT_EQ(read_tags(ffmpeg),
              (TagRecord{{"title", "Strobe"}, {"artist", "deadmau5"}, {"album", "For Lack of a Better Name"},
                         {"date", "2009"}, {"genre", "Deep House"}, {"comment", "Promo only"}, {"tracknumber", "7"}}));

    // Bytes 0x80 to 0x9F are Windows-1252's letters; valid UTF-8 is UTF-8;
    // ITRK serves where IPRT is missing; a cut sub-chunk ends the list.
    const QByteArray list = "INFO" + sub("INAM", "Caf\xe9 \x96 \x80 Mix") + sub("IART", "Ночь") + sub("ITRK", "12") +
                            QByteArray("ICMT") + le32(50) + "cut";
    EXPECT_EQ(_read_wav_info(list),
              (TagRecord{{"title", "Café – € Mix"}, {"artist", "Ночь"}, {"tracknumber", "12"}}));
    // A repeated field reads as its last value, as TagLib and ffmpeg read it,
    // and a save writes it once, where the first stood.
    const QByteArray repeated = "INFO" + sub("INAM", "First") + sub("ISFT", "Lavf") + sub("INAM", "Second");
    EXPECT_EQ(_read_wav_info(repeated), (TagRecord{{"title", "Second"}}));
    EXPECT_EQ(_wav_info_in_step(repeated, {{"title", "Second"}}, {{"title", "Third"}}),
              "INFO" + sub("INAM", "Third") + sub("ISFT", "Lavf"));
    // A list that is not INFO holds nothing.
    EXPECT_TRUE(_read_wav_info("adtl" + sub("labl", "x")).isEmpty());
    // Its unread rest stays behind the sub-chunks, and a list emptied of its
    // fields stays an (empty) list.
    const TagRecord before = _read_wav_info(list);
    EXPECT_EQ(_wav_info_in_step(list, before, {}), QByteArray("INFO") + QByteArray("ICMT") + le32(50) + "cut");
    EXPECT_EQ(_wav_info_in_step("INFO", {}, {}), QByteArray("INFO"));
    // A last sub-chunk without its pad byte: what follows it starts even.
    const QByteArray unpadded = "INFO" + QByteArray("ISFT") + le32(5) + QByteArray("Lavf", 5);
    EXPECT_EQ(_wav_info_in_step(unpadded, {}, {{"genre", "House"}}), unpadded + '\0' + sub("IGNR", "House"));
    // Windows-1252 bytes that would read as UTF-8 go in as UTF-8.
    const QByteArray legacy = "INFO" + sub("IART", "Mot\xf6rhead");
    EXPECT_EQ(_read_wav_info(_wav_info_in_step(legacy, {}, {{"title", "Ã©"}, {"artist", "Motörhead"}})),
              (TagRecord{{"title", "Ã©"}, {"artist", "Motörhead"}}));
}
