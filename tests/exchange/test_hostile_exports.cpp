// A collection whose tags and names hold what the formats cannot or must not
// hold: every export still parses, and the playlist keeps one entry a track.
#include "exchange/csv.h"
#include "exchange/csv_match.h"
#include "exchange/dj_exports.h"
#include "support/editor_fixtures.h"
#include "support/test_support.h"
#include "xml_read.h"

#include <QDir>

#include <gtest/gtest.h>

namespace selvane {
namespace {

// Real files under hostile names, and the tags they are exported with:
// U+0000 between the values of one field as version 2.4 keeps them, control
// characters, markup, emoji, right-to-left text and line breaks.
struct HostileCollection {
    // Paths in the order of the tracks; the test finds a track's entry in an export by its index
    // here.
    QStringList files;
    test::TableSource tags;
};

// Keeps the two members in step: each file is made first, then its record is stored under the path
// just appended. The tags reach the exports through the table, not through the file, which is made
// with an empty set.
void fill_hostile(HostileCollection& c, const QString& dir)
{
    // A null character written inside a C literal would end the text there, so it is joined in as
    // a string of its own.
    const QString nul(QChar(0));
    // The order matters, since the test below refers to the tracks by number. The hex escapes also
    // depend on what follows them: \x0B stops before the T of "Tab" because T is no hex digit,
    // whereas a letter from A to F would be swallowed.
    const QList<std::pair<QString, TagRecord>> tracks = {
        {QString::fromUtf8("Packed 🎧.mp3"),
         {{"title", "Intro" + nul + "Outro"}, {"artist", "DJ" + nul + "MC"}, {"genre", "House" + nul + "Techno"}}},
        {QString::fromUtf8("Ctl – שלום עולם.mp3"),
         {{"title", QString::fromUtf8("Vertical\x0BTab")},
          {"artist", QString::fromUtf8("Start\x01Heading")},
          {"album", QString::fromUtf8("& < > \" ' ]]> <!-- --> &amp;")},
          {"comment", QString::fromUtf8("one\r\ntwo\n#EXTINF:1,evil\n/etc/passwd")}}},
        {QString::fromUtf8("Line\nBreak.mp3"), {{"title", QString::fromUtf8("Title\n/injected/path.mp3\r\n")}}},
        {QString::fromUtf8("مرحبا بالعالم.mp3"),
         {{"title", QString::fromUtf8("\u202Eevil override")}, {"artist", QString::fromUtf8("Зоя 🎤 & \"Co\"")}}},
    };
    for (const auto& [name, record] : tracks) {
        c.files << test::tagged_mp3(dir, name, {});
        c.tags.records[c.files.last()] = record;
    }
}

TEST(HostileCollection, EveryExportStaysReadable)
{
    const QString dir = test::make_temp_dir(QStringLiteral("hostile"));
    HostileCollection c;
    fill_hostile(c, dir);
    const QStringList& files = c.files;
    const TagSource tags = c.tags.source();
    const qsizetype n = files.size();

    QString error;
    const auto rb = test::read_xml(rekordbox_xml(files, tags), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const auto tracks = test::named(rb, "TRACK");
    // Each file has one element in the collection and one in the playlist, so four files give
    // eight. The collection's come first, and the indexes below count on that.
    ASSERT_EQ(tracks.size(), 2 * n);
    // What XML cannot hold is left out; the rest stays.
    EXPECT_EQ(tracks[0].attributes.value("Name"), "IntroOutro");
    EXPECT_EQ(tracks[1].attributes.value("Name"), "VerticalTab");
    EXPECT_EQ(tracks[1].attributes.value("Artist"), "StartHeading");
    EXPECT_EQ(tracks[1].attributes.value("Album"), QString::fromUtf8("& < > \" ' ]]> <!-- --> &amp;"));
    // Line breaks come back unchanged because they are written as character references; an XML
    // reader turns raw ones in an attribute into blanks.
    EXPECT_EQ(tracks[1].attributes.value("Comments"), QString::fromUtf8("one\r\ntwo\n#EXTINF:1,evil\n/etc/passwd"));
    EXPECT_EQ(tracks[3].attributes.value("Name"), QString::fromUtf8("\u202Eevil override"));

    QByteArray nml;
    ASSERT_TRUE(traktor_nml(files, tags, &nml, &error)) << error.toStdString();
    const auto tk = test::read_xml(nml, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(test::named(tk, "LOCATION").size(), n);
    EXPECT_EQ(test::named(tk, "PRIMARYKEY").size(), n);
    // The null character vanishes without a separator in its place, so "DJ" and "MC" run together.
    EXPECT_EQ(test::named(tk, "ENTRY")[0].attributes.value("ARTIST"), "DJMC");
    EXPECT_EQ(test::named(tk, "INFO")[0].attributes.value("GENRE"), "HouseTechno");

    // One "#EXTINF" line and one path line a track, whatever the tags say.
    const QStringList lines = QString::fromUtf8(serato_m3u(files, tags)).split(export_line_break());
    // Four tracks give 1 + 2 * 4 = 9 parts, with no line break after the last path. Track i has
    // its "#EXTINF" at 1 + 2i and its path at 2 + 2i, so a wrong count must stop the test before
    // it indexes.
    ASSERT_EQ(lines.size(), 1 + 2 * n) << lines.join("|").toStdString();
    EXPECT_EQ(lines[0], "#EXTM3U");
    for (qsizetype i = 0; i < n; ++i) {
        EXPECT_TRUE(lines[1 + 2 * i].startsWith("#EXTINF:")) << lines[1 + 2 * i].toStdString();
        // The third file has a line break in its very name, so the path is expected in its
        // m3u_line form.
        EXPECT_EQ(lines[2 + 2 * i], m3u_line(files[i]));
    }
    EXPECT_TRUE(lines[5].endsWith(QStringLiteral(",Title /injected/path.mp3  "))) << lines[5].toStdString();

    // The spreadsheet keeps every character inside its quotes.
    CsvTable table;
    ASSERT_TRUE(read_csv(csv_export_document(files, tags), &table, &error)) << error.toStdString();
    const CsvMatch match = match_csv(table, files);
    ASSERT_EQ(match.pairs.size(), std::size_t(n));
    EXPECT_TRUE(match.misses.empty());
    for (const CsvPair& p : match.pairs) {
        SCOPED_TRACE(p.path.toStdString());
        // Fields that a record lacks are compared too, and their cells must come back empty.
        for (const QString& key : ID3_FIELDS())
            EXPECT_EQ(p.cells->value(key), c.tags.records.value(p.path).value(key)) << key.toStdString();
    }
}

TEST(FormatText, WhatXmlAndM3uCannotHold)
{
    // One value goes through both writers: xml_attribute removes what XML forbids, while m3u_line
    // puts one blank for each control character or line separator, so lengths stay equal.
    struct Case {
        QString value;
        QString xml;
        QString m3u;
    };
    // The two halves of the surrogate pair for U+1F3A7. Together they are one valid character;
    // alone or in the wrong order they are not, and XML cannot hold them.
    const QChar high(0xD83C);
    const QChar low(0xDFA7);
    // U+FFFE and U+FFFF are dropped from XML, but U+FFFD is legal and stays. In the last case the
    // M3U text ends in three blanks: the one already there, then one each for U+2028 and U+0085.
    const QList<Case> cases = {
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "ab", "a b"},
        {QStringLiteral("\x01\x08\x0B\x0C\x0E\x1F|"), "|", "      |"},
        {QStringLiteral("\t\n\r"), "&#9;&#10;&#13;", "   "},
        {QString(QChar(0xFFFE)) + QChar(0xFFFF) + QChar(0xFFFD), QString(QChar(0xFFFD)), QString(QChar(0xFFFE)) + QChar(0xFFFF) + QChar(0xFFFD)},
        {QString(high) + low, QString(high) + low, QString(high) + low},
        {QString(high) + "x" + low + high, "x", QString(high) + "x" + low + high},
        {QString::fromUtf8("& < > \" ' שלום \u2028\u0085"), QString::fromUtf8("&amp; &lt; &gt; &quot; ' שלום \u2028\u0085"),
         QString::fromUtf8("& < > \" ' שלום   ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(xml_attribute(c.value), c.xml);
        EXPECT_EQ(m3u_line(c.value), c.m3u);
    }
}

} // namespace
} // namespace selvane
