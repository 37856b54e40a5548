#pragma once
// Camelot codes of the listed files: the counts the Camelot wheel shows and
// the harmonic order of the list. Widget-free; the wheel window only draws.
#include "tags/musical_key.h"
#include "editor/logic/file_list.h"

#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace selvane {

// The key of a key tag in any notation ("Am", "8A", "1m", "A minor"), by
// MusicalKey::parse; a text that names no key ("", "o", "Xm") has none.
std::optional<MusicalKey> tag_key(const QString& key_text);

// Ring colours of Camelot numbers 1 to 12 (index 0 is number 1).
inline constexpr std::array<const char*, 12> SECTOR_COLORS{"#FF4444", "#FF8844", "#FFCC44", "#88CC44",
                                                           "#44CC44", "#44CC88", "#44CCCC", "#4488CC",
                                                           "#4444CC", "#8844CC", "#CC44CC", "#CC4488"};

// Each component c of "#RRGGBB" moved towards white: c + (255 - c) * factor,
// cut down; upper-case digits. Text that is not of that form comes back as
// it is.
QString _lighten(const QString& colour, double factor = 0.5);

// The contrast ratio of two "#RRGGBB" colours after WCAG 2 (1 to 21).
double contrast_ratio(const QString& a, const QString& b);
// Of `dark` and white, the text colour with the higher contrast on
// `background`: the wheel's labels on its light and dark sectors.
QString text_colour_on(const QString& background, const QString& dark);

// How many listed files sit on each Camelot code, and how many have no key.
struct WheelCounts {
    QMap<QString, int> by_code; // "8A" -> 2; codes without files are absent
    int with_key = 0;
    int without_key = 0;
};
WheelCounts wheel_counts(const QStringList& files, const TagSource& tags);

// Geometry of the 600 x 600 wheel.
namespace wheel {
inline constexpr double CENTRE = 300.0;
inline constexpr double OUTER = 290.0;
inline constexpr double INNER = 230.0;
inline constexpr double RING_LABEL = 260.0;     // half-way across the ring
inline constexpr double DISC_LABEL = 0.65 * INNER; // 149.5
inline constexpr double BADGE_RADIUS = 10.0;
inline constexpr double BADGE_OFFSET = 12.0;    // degrees clockwise of the middle
inline constexpr double CENTRE_RADIUS = 30.0;
// Where sector n starts, in degrees counter-clockwise from 3 o'clock; it
// runs 30 degrees clockwise from there.
double sector_start(int number);
// The middle direction of sector n, in degrees clockwise from 3 o'clock on
// the screen.
double middle_direction(int number);
// A point at `radius` on a direction measured clockwise from 3 o'clock, with
// the screen's y axis pointing down.
QPointF point_at(double radius, double direction_degrees);
} // namespace wheel

// The ordering key of one file: (Camelot number, 0 for B or 1 for A, file
// name), and (99, 0, file name) without a key.
struct CamKey {
    int number = 99;
    int letter = 0;
    QString name;
    bool operator<(const CamKey& o) const;
};
CamKey _cam_key(const QString& path, const QString& key_text);

// The list sorted stably by _cam_key: 1B, 1A, 2B, ... 12A, then the files
// without a code, each group by file name (code point order).
QStringList harmonic_order(const QStringList& files, const TagSource& tags);

} // namespace selvane
