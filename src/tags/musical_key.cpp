#include "tags/musical_key.h"

namespace selvane {

namespace {

// Both wheels number the major keys along the circle of fifths: Camelot puts
// C major at 8, Open Key at 1. A minor key takes the number of its relative
// major, three semitones up.
constexpr int kCamelotOfC = 8;
constexpr int kOpenKeyOfC = 1;

int wrap12(int n)
{
    return ((n % 12) + 12) % 12;
}

// Position along the circle of fifths, 0 for C (G is 1, F is 11).
int fifths_from_c(int tonic)
{
    return wrap12(tonic * 7);
}

MusicalKey from_wheel(int number, int number_of_c, bool minor)
{
    // Seven semitones per step of the wheel; a minor key sits three
    // semitones below its relative major.
    const int major_tonic = wrap12((number - number_of_c) * 7);
    return MusicalKey(minor ? major_tonic - 3 : major_tonic, minor);
}

int wheel_number(const MusicalKey& key, int number_of_c)
{
    const int major_tonic = key.minor() ? key.tonic() + 3 : key.tonic();
    return wrap12(fifths_from_c(major_tonic) + number_of_c - 1) + 1;
}

// "8A", "08a", "1m", "01D": a number 1 to 12 and one letter.
std::optional<MusicalKey> parse_wheel(QStringView text)
{
    if (text.size() < 2 || text.size() > 3)
        return std::nullopt;
    const QStringView digits = text.first(text.size() - 1);
    for (QChar c : digits)
        if (!c.isDigit() || c.unicode() > 0x7F)
            return std::nullopt;
    const int number = digits.toInt();
    if (number < 1 || number > 12)
        return std::nullopt;
    switch (text.back().toLower().unicode()) {
    case u'a':
        return MusicalKey::from_camelot(number, true);
    case u'b':
        return MusicalKey::from_camelot(number, false);
    case u'm':
        return MusicalKey::from_open_key(number, true);
    case u'd':
        return MusicalKey::from_open_key(number, false);
    default:
        return std::nullopt;
    }
}

// "Am", "A minor", "Amin", "a", "E♭m", "F# maj".
std::optional<MusicalKey> parse_musical(QStringView text)
{
    static constexpr int kLetterTonic[] = {9, 11, 0, 2, 4, 5, 7}; // a b c d e f g
    if (text.isEmpty())
        return std::nullopt;
    const QChar letter = text.front();
    const char16_t lower = letter.toLower().unicode();
    if (lower < u'a' || lower > u'g' || letter.unicode() > 0x7F)
        return std::nullopt;
    int tonic = kLetterTonic[lower - u'a'];
    QStringView rest = text.sliced(1);
    if (!rest.isEmpty()) {
        const char16_t acc = rest.front().unicode();
        if (acc == u'#' || acc == u'\u266F') {
            ++tonic;
            rest = rest.sliced(1);
        } else if (acc == u'b' || acc == u'\u266D') {
            --tonic;
            rest = rest.sliced(1);
        }
    }
    const QStringView mode = rest.trimmed();
    // A blank between the tonic and a bare "m" reads like a stray word; only
    // the spelled-out modes may stand apart.
    const bool apart = !rest.isEmpty() && rest.front().isSpace();
    if (mode.isEmpty())
        return MusicalKey(tonic, letter.isLower());
    if (mode == u"m" && !apart)
        return MusicalKey(tonic, true);
    for (const char16_t* word : {u"min", u"minor"})
        if (mode.compare(QStringView(word), Qt::CaseInsensitive) == 0)
            return MusicalKey(tonic, true);
    for (const char16_t* word : {u"maj", u"major"})
        if (mode.compare(QStringView(word), Qt::CaseInsensitive) == 0)
            return MusicalKey(tonic, false);
    return std::nullopt;
}

} // namespace

MusicalKey MusicalKey::from_camelot(int number, bool minor)
{
    return from_wheel(number, kCamelotOfC, minor);
}

MusicalKey MusicalKey::from_open_key(int number, bool minor)
{
    return from_wheel(number, kOpenKeyOfC, minor);
}

MusicalKey MusicalKey::from_index(int index)
{
    const int i = ((index % 24) + 24) % 24;
    return MusicalKey(i / 2, i % 2 == 1);
}

std::optional<MusicalKey> MusicalKey::parse(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    if (t.front().isDigit())
        return parse_wheel(t);
    return parse_musical(t);
}

int MusicalKey::camelot_number() const
{
    return wheel_number(*this, kCamelotOfC);
}

int MusicalKey::open_key_number() const
{
    return wheel_number(*this, kOpenKeyOfC);
}

QString MusicalKey::to_musical() const
{
    const std::string_view name = _KEY_NAMES[static_cast<std::size_t>(tonic_)];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
           (minor_ ? QStringLiteral("m") : QString());
}

QString MusicalKey::to_camelot() const
{
    return QString::number(camelot_number()) + (minor_ ? QLatin1Char('A') : QLatin1Char('B'));
}

QString MusicalKey::to_open_key() const
{
    return QString::number(open_key_number()) + (minor_ ? QLatin1Char('m') : QLatin1Char('d'));
}

QString MusicalKey::to(KeyNotation notation) const
{
    switch (notation) {
    case KeyNotation::Camelot:
        return to_camelot();
    case KeyNotation::OpenKey:
        return to_open_key();
    case KeyNotation::Musical:
        break;
    }
    return to_musical();
}

QString key_in_notation(const QString& text, KeyNotation notation)
{
    const std::optional<MusicalKey> key = MusicalKey::parse(text);
    return key ? key->to(notation) : text;
}

QString key_notation_name(KeyNotation notation)
{
    switch (notation) {
    case KeyNotation::Camelot:
        return QStringLiteral("camelot");
    case KeyNotation::OpenKey:
        return QStringLiteral("openkey");
    case KeyNotation::Musical:
        break;
    }
    return QStringLiteral("musical");
}

std::optional<KeyNotation> key_notation_from_name(QStringView name)
{
    for (KeyNotation n : {KeyNotation::Musical, KeyNotation::Camelot, KeyNotation::OpenKey})
        if (name == key_notation_name(n))
            return n;
    return std::nullopt;
}

} // namespace selvane
