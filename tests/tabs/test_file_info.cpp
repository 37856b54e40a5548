// The File Info table: cells from libsndfile and TagLib, sort keys and the
// sort state across refreshes.

#include "i18n/catalogue.h"
#include "support/audio_fixtures.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"
#include "index/library_index.h"
#include "tabs/logic/file_info.h"
#include "tags/tag_file.h"

#include <QDir>

#include <gtest/gtest.h>
#include <sndfile.h>

using namespace selvane;

namespace {

QStringList column(const InfoTable& table, int col)
{
    QStringList cells;
    for (const InfoRow& row : table.rows())
        cells << row.cells[std::size_t(col)];
    return cells;
}

QStringList cells_of(const InfoCells& c)
{
    return QStringList(c.begin(), c.end());
}

} // namespace

TEST(FileInfoCells, SizeText)
{
    // Below a KB the bytes themselves: a 900-byte file is not "0 KB".
    const QList<QPair<qint64, const char*>> cases{{0, "0 B"},           {900, "900 B"},      {1023, "1023 B"},
                                                  {1024, "1 KB"},       {980 * 1024, "980 KB"},
                                                  {1048575, "1023 KB"}, {1048576, "1.0 MB"}, {1258291, "1.2 MB"},
                                                  {8703181, "8.3 MB"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(size_text(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(FileInfoCells, LibsndfileFirstTagLibForTheRestAndTheBitRate)
{
    const QString dir = test::make_temp_dir(QStringLiteral("info"));
    const QString wav = dir + QString::fromUtf8("/Ночь: “Dub”.wav");
    test::write_sound(wav, test::silence(3.5, 44100, 2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const QString flac = dir + QString::fromUtf8("/Café 🎧.flac");
    test::write_sound(flac, test::silence(61.2, 8000, 1), SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
    const QString m4a = dir + QString::fromUtf8("/Niño’s \"Edit\".m4a");
    test::ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "2.5", "-c:a", "aac", "-b:a", "96k", m4a});
    const QString mp3 = test::tagged_mp3(dir, QStringLiteral("Intro: Theme.mp3"), {{"bpm", "128"}, {"key", "Am"}});
    const QString junk = dir + QStringLiteral("/broken.ogg");
    test::write_file(junk, "not audio");

    const QStringList wav_cells = cells_of(info_cells(wav, read_tags));
    EXPECT_EQ(wav_cells, (QStringList{QString::fromUtf8("Ночь: “Dub”.wav"), "WAV", "44.1 kHz", "16 bit", "2", "0:03",
                                      size_text(QFileInfo(wav).size()), "—", "—", "1411 kbps"}));
    const QStringList flac_cells = cells_of(info_cells(flac, read_tags));
    EXPECT_EQ(flac_cells.mid(1, 5), (QStringList{"FLAC", "8 kHz", "24 bit", "1", "1:01"}));

    const QStringList m4a_cells = cells_of(info_cells(m4a, read_tags));
    EXPECT_EQ(m4a_cells.mid(1, 5), (QStringList{"M4A", "48 kHz", "—", "2", "0:02"}));
    EXPECT_TRUE(m4a_cells[InfoKbps].endsWith(QLatin1String(" kbps"))) << m4a_cells[InfoKbps].toStdString();

    const QStringList mp3_cells = cells_of(info_cells(mp3, read_tags));
    // A lossy file has no bit depth.
    EXPECT_EQ(mp3_cells[InfoFormat], "MP3");
    EXPECT_EQ(mp3_cells[InfoBitDepth], QString::fromUtf8("—"));
    EXPECT_EQ(mp3_cells[InfoBpm], "128");
    EXPECT_EQ(mp3_cells[InfoKey], "Am");
    EXPECT_EQ(mp3_cells[InfoKbps], "128 kbps");

    EXPECT_EQ(cells_of(info_cells(junk, read_tags)).mid(1, 5), (QStringList{"OGG", "—", "—", "—", "—"}));
    EXPECT_EQ(info_cells(dir + "/gone.mp3", read_tags)[InfoSize], QString::fromUtf8("—"));
}

TEST(FileInfoSort, KeysOrderNumbersThenTextThenEmpty)
{
    struct Case {
        int column;
        QStringList ascending; // cells in ascending order
    };
    const QList<Case> cases{
        {InfoSize, {"0 B", "900 B", "1 KB", "980 KB", "1.2 MB", "8.3 MB", "—"}},
        {InfoSampleRate, {"8 kHz", "22.05 kHz", "44.1 kHz", "48 kHz", "88.2 kHz"}},
        {InfoBitDepth, {"MPEG", "16 bit", "24 bit", "—"}},
        {InfoDuration, {"0:59", "1:01", "12:00"}},
        {InfoBpm, {"95", "127.5", "128", "abc", "Fast", "—"}},
        {InfoKbps, {"96 kbps", "320 kbps", "1411 kbps"}},
        {InfoFilename, {"a.mp3", "B.mp3", QString::fromUtf8("ё.mp3")}},
    };
    for (const Case& c : cases) {
        for (qsizetype i = 0; i + 1 < c.ascending.size(); ++i) {
            EXPECT_TRUE(info_sort_key(c.column, c.ascending[i]) < info_sort_key(c.column, c.ascending[i + 1]))
                << c.column << ": " << c.ascending[i].toStdString() << " < " << c.ascending[i + 1].toStdString();
            EXPECT_FALSE(info_sort_key(c.column, c.ascending[i + 1]) < info_sort_key(c.column, c.ascending[i]));
        }
    }
}

TEST(FileInfoSort, HeadingClicksToggleAndRefreshKeepsTheState)
{
    const QString dir = test::make_temp_dir(QStringLiteral("info-sort"));
    QStringList files;
    test::TableSource tags;
    const QList<QPair<QString, QString>> bpms{
        {"A – Ёлка.mp3", "128"}, {"B: “Dub”.mp3", ""}, {"C 🎧.mp3", "abc"}, {"D Niño.mp3", "95"}, {"E.mp3", ""}};
    for (const auto& [name, bpm] : bpms) {
        files << test::tagged_mp3(dir, name, {});
        tags.records.insert(files.back(), {{"bpm", bpm}});
    }
    InfoTable table;
    EXPECT_EQ(table.status(), _("info_status_hint"));
    table.refresh(files, tags.source());
    EXPECT_EQ(table.status(), _("info_status_loaded", {{"n", 5}}));
    EXPECT_EQ(table.headings(), info_column_titles());

    table.sort(InfoBpm);
    EXPECT_EQ(column(table, InfoBpm), (QStringList{"95", "128", "abc", "—", "—"}));
    EXPECT_EQ(column(table, InfoFilename).mid(3), (QStringList{QString::fromUtf8("B: “Dub”.mp3"), "E.mp3"}));
    EXPECT_EQ(table.headings()[InfoBpm], QString::fromUtf8("BPM ▲"));
    table.sort(InfoBpm);
    EXPECT_EQ(column(table, InfoBpm), (QStringList{"—", "—", "abc", "128", "95"}));
    // Equal keys keep their list order descending too.
    EXPECT_EQ(column(table, InfoFilename).mid(0, 2), (QStringList{QString::fromUtf8("B: “Dub”.mp3"), "E.mp3"}));
    EXPECT_EQ(table.headings()[InfoBpm], QString::fromUtf8("BPM ▼"));

    // A refresh with new tags keeps column and direction.
    tags.records[files[1]].insert("bpm", "200");
    table.refresh(files, tags.source());
    EXPECT_EQ(column(table, InfoBpm), (QStringList{"—", "abc", "200", "128", "95"}));
    EXPECT_TRUE(table.descending());

    // Another column starts ascending.
    table.sort(InfoFilename);
    EXPECT_FALSE(table.descending());
    EXPECT_EQ(table.headings()[InfoBpm], QStringLiteral("BPM"));
    EXPECT_TRUE(table.headings()[InfoFilename].endsWith(QString::fromUtf8(" ▲")));

    table.refresh({}, tags.source());
    EXPECT_EQ(table.status(), _("info_status_no_files"));
}

// Through the library index: the same rows as opening every file, the tags
// taken from the caller (the tag cache) rather than the index's copies, and,
// while a load's new files are still being read, no file opened: the index's
// cells for what it holds and blanks for the rest.
TEST(FileInfoIndex, SameRowsTagsFromTheCallerAndBlanksUntilRead)
{
    const QString dir = test::make_temp_dir(QStringLiteral("info-index"));
    LibraryIndex index(dir + QStringLiteral("/library.sqlite"));
    ASSERT_TRUE(index.usable());
    test::TableSource tags;
    QStringList files{test::tagged_mp3(dir, QStringLiteral("Ёлка: “Dub”.mp3"), {}),
                      test::tagged_mp3(dir, QStringLiteral("Niño 🎧.mp3"), {})};
    tags.records.insert(files[0], {{"bpm", "128"}, {"key", "8A"}});

    InfoTable opened;
    opened.refresh(files, tags.source());
    InfoTable indexed;
    indexed.refresh(files, tags.source(), &index);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(cells_of(indexed.rows()[std::size_t(i)].cells), cells_of(opened.rows()[std::size_t(i)].cells));
    EXPECT_EQ(indexed.rows()[0].cells[InfoFormat], QStringLiteral("MP3"));

    tags.records[files[0]].insert("bpm", "140");
    indexed.refresh(files, tags.source(), &index);
    EXPECT_EQ(indexed.rows()[0].cells[InfoBpm], QStringLiteral("140"));

    files << test::tagged_mp3(dir, QStringLiteral("Neu.mp3"), {});
    const int asked = tags.asked;
    indexed.refresh(files, tags.source(), &index, false);
    EXPECT_EQ(tags.asked, asked);
    EXPECT_EQ(indexed.rows()[0].cells[InfoFormat], QStringLiteral("MP3"));
    EXPECT_EQ(indexed.rows()[0].cells[InfoBpm], QStringLiteral("128")); // as the index held it
    EXPECT_EQ(indexed.rows()[2].cells[InfoFilename], QStringLiteral("Neu.mp3"));
    EXPECT_EQ(indexed.rows()[2].cells[InfoFormat], QStringLiteral("—"));
    EXPECT_EQ(indexed.rows()[2].cells[InfoSize], QStringLiteral("—"));

    indexed.refresh(files, tags.source(), &index);
    EXPECT_EQ(indexed.rows()[2].cells[InfoFormat], QStringLiteral("MP3"));
}
