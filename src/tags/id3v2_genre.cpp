// ID3v1 genre numbers and the references to them that TCON frames and ID3v1
// tags carry.

#include "tags/id3v2.h"

#include "tags/id3v2_text.h"

#include <array>

namespace selvane {

namespace {

// The ID3v1 genres with Winamp's extensions, as taggers show them.
constexpr std::array<const char*, 192> GENRES{
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel",
    "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock",
    "National Folk", "Swing", "Fast Fusion", "Bebop", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde",
    "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony",
    "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A Cappella", "Euro-House",
    "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore Techno", "Terror", "Indie", "BritPop",
    "Afro-Punk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",
    "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "Synthpop",
    "Abstract", "Art Rock", "Baroque", "Bhangra", "Big Beat", "Breakbeat", "Chillout", "Downtempo", "Dub", "EBM",
    "Eclectic", "Electro", "Electroclash", "Emo", "Experimental", "Garage", "Global", "IDM", "Illbient",
    "Industro-Goth", "Jam Band", "Krautrock", "Leftfield", "Lounge", "Math Rock", "New Romantic", "Nu-Breakz",
    "Post-Punk", "Post-Rock", "Psytrance", "Shoegaze", "Space Rock", "Trop Rock", "World Music", "Neoclassical",
    "Audiobook", "Audio Theatre", "Neue Deutsche Welle", "Podcast", "Indie Rock", "G-Funk", "Dubstep",
    "Garage Rock", "Psybient",
};

// Three digits are enough for every index of the table (0 to 191), and the limit keeps the later
// toInt() far from overflow. An empty text is no number, and "1990" counts as text, so a year is
// left alone.
bool all_digits(QStringView text)
{
    if (text.isEmpty() || text.size() > 3)
        return false;
    for (QChar c : text) {
        // Only ASCII digits count; QChar::isDigit() would also accept the digits of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// The name a reference's inside stands for ("13", "RX", "CR"); empty when it
// is no reference.
QString reference_name(QStringView inside)
{
    if (inside == QLatin1String("RX"))
        return QStringLiteral("Remix");
    if (inside == QLatin1String("CR"))
        return QStringLiteral("Cover");
    // A number past the table gives an empty name as well, so the caller treats "(200)" as plain
    // text, just like "(Live)".
    return all_digits(inside) ? _id3v1_genre(inside.toInt()) : QString();
}

// One value of a TCON frame.
QString genre_value(const QString& value)
{
    if (all_digits(value)) {
        // A bare number is looked up too: "17" becomes "Rock", while "200" has no name and is
        // handed back unchanged instead of being lost.
        const QString name = _id3v1_genre(value.toInt());
        return name.isEmpty() ? value : name;
    }
    QStringList names;
    qsizetype pos = 0;
    // Each round takes one leading "(...)" and moves pos past it, so pos marks where the plain
    // text begins. A break leaves pos on the parenthesis that could not be resolved, which keeps
    // it in the rest.
    while (pos < value.size() && value.at(pos) == QLatin1Char('(')) {
        // "((" opens a text that itself begins with "(".
        if (pos + 1 < value.size() && value.at(pos + 1) == QLatin1Char('('))
            break;
        const qsizetype close = value.indexOf(QLatin1Char(')'), pos);
        if (close < 0)
            break;
        const QString name = reference_name(QStringView(value).mid(pos + 1, close - pos - 1));
        if (name.isEmpty())
            break;
        names << name;
        pos = close + 1;
    }
    QString rest = value.mid(pos);
    // The doubled parenthesis is only an escape, so one of the two goes: "((Live) Rock" comes out
    // as "(Live) Rock".
    if (rest.startsWith(QLatin1String("((")))
        rest.remove(0, 1);
    // Without a resolved reference the rest is the entire value, apart from that escape.
    if (names.isEmpty())
        return rest;
    // A refinement that is itself a number would read as a reference once
    // written back alone.
    if (!rest.trimmed().isEmpty() && !all_digits(rest.trimmed()))
        names.last() = rest.trimmed();
    // With "(4)(17)Hard Rock" names holds "Disco" and "Rock"; the rest replaces just the last,
    // giving "Disco/Hard Rock". "(17)" alone gives "Rock", and so does "(17)12", whose trailing
    // number is dropped.
    return id3text::join_values(names);
}

} // namespace

QString _id3v1_genre(int number)
{
    // Checked before the cast to an unsigned index, where a negative number would turn into a huge
    // one. genre_value relies on the empty result to tell that a number has no name.
    if (number < 0 || number >= int(GENRES.size()))
        return {};
    return QString::fromLatin1(GENRES[std::size_t(number)]);
}

QString _genre_from_tcon(const QString& value)
{
    // Blanks around a number do not make it text.
    return genre_value(value.trimmed());
}

} // namespace selvane
