#pragma once
// The 24 keys and the three ways DJs write them: musical ("Am", "F#"),
// Camelot ("8A") and Open Key ("1m"). Every place that reads a key tag or
// writes a key goes through here, so a file tagged "8A" by one program and
// "Am" by another sits on the same wheel position everywhere.
#include <QString>
#include <QStringView>

#include <array>
#include <optional>
#include <string_view>

namespace selvane {

// The twelve pitch-class names; index = pitch class, C = 0. Sharp spellings.
inline constexpr std::array<std::string_view, 12> _KEY_NAMES{"C",  "C#", "D",  "D#", "E",  "F",
                                                             "F#", "G",  "G#", "A",  "A#", "B"};

enum class KeyNotation {
    Musical, // "Am", "C#": sharp spellings, "m" for minor
    Camelot, // "8A": 1 to 12, A for minor, B for major
    OpenKey, // "1m": 1 to 12, m for minor, d for major
};

class MusicalKey {
public:
    // `tonic` is a pitch class, C = 0, taken modulo 12.
    constexpr MusicalKey(int tonic, bool minor) : tonic_(((tonic % 12) + 12) % 12), minor_(minor) {}

    // Camelot and Open Key numbers 1 to 12; other numbers are taken modulo 12.
    static MusicalKey from_camelot(int number, bool minor);
    static MusicalKey from_open_key(int number, bool minor);
    // 0 to 23: the tonic twice, major before minor (C, Cm, C#, C#m, ...).
    static MusicalKey from_index(int index);

    // A key tag in any of the three notations, surrounding blanks ignored:
    //  - musical: a tonic letter, an optional accidental (#, ♯, b, ♭) and an
    //    optional mode: "m", "min", "minor", "maj", "major" (the words in any
    //    letter case, a blank before them allowed). Enharmonic spellings
    //    ("Cb", "E#", "B#", "Fb") are their keys. Without a mode a lower-case
    //    tonic is minor ("a", "f#"), as in the classical shorthand, and an
    //    upper-case one major;
    //  - Camelot: 1 to 12, with or without a leading zero, then A or B;
    //  - Open Key: 1 to 12, with or without a leading zero, then m or d.
    // Anything else, the ID3 "o" for off-key included, is no key.
    static std::optional<MusicalKey> parse(QStringView text);

    int tonic() const { return tonic_; }
    bool minor() const { return minor_; }
    int index() const { return tonic_ * 2 + (minor_ ? 1 : 0); }
    int camelot_number() const;
    int open_key_number() const;

    // "Am", "C#": the spelling the key estimator writes.
    QString to_musical() const;
    // "8A".
    QString to_camelot() const;
    // "1m".
    QString to_open_key() const;
    QString to(KeyNotation notation) const;

    bool operator==(const MusicalKey&) const = default;

private:
    int tonic_;
    bool minor_;
};

// A key text written again in `notation` when it is a key, as it stands
// otherwise (an empty text stays empty).
QString key_in_notation(const QString& text, KeyNotation notation);

// The notations' names in the settings file and on the command line:
// "musical", "camelot", "openkey".
QString key_notation_name(KeyNotation notation);
std::optional<KeyNotation> key_notation_from_name(QStringView name);

} // namespace selvane
