#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace selvane::app {

// Palette: every page draws with these names only.
inline constexpr const char* BG = "#C8D0DC";
inline constexpr const char* SURFACE = "#BCC4D0";
inline constexpr const char* CARD = "#C2CAD6";
inline constexpr const char* ACCENT = "#1E55BB";
inline constexpr const char* ACCENT2 = "#BB4411";
inline constexpr const char* ACCENT3 = "#7733BB";
inline constexpr const char* TEXT = "#101828";
inline constexpr const char* MUTED = "#485888";
inline constexpr const char* BORDER = "#AAB6C8";
inline constexpr const char* FIELD = "#D2DAE8";
inline constexpr const char* LOG_BG = "#B0B8C8";
inline constexpr const char* LOG_FG = "#344060";
inline constexpr const char* SEL_BG = "#1E55BB";
inline constexpr const char* SIDEBAR = "#B4BCC8";

// Platform table: Windows values under Q_OS_WIN, the macOS column everywhere
// else (Linux included).
#ifdef Q_OS_WIN
inline constexpr bool _WINDOWS = true;
inline constexpr const char* FONT_UI = "Segoe UI";
inline constexpr const char* FONT_MONO = "Consolas";
inline constexpr int _FS = -2;
inline constexpr int _WRAP = 0;
inline constexpr int BOTTOM_START_HEIGHT = 200;
inline constexpr int RESERVED_BELOW = 80;
#else
inline constexpr bool _WINDOWS = false;
inline constexpr const char* FONT_UI = "Helvetica Neue";
inline constexpr const char* FONT_MONO = "Menlo";
inline constexpr int _FS = 0;
inline constexpr int _WRAP = 900;
inline constexpr int BOTTOM_START_HEIGHT = 260;
inline constexpr int RESERVED_BELOW = 0;
#endif

// Button families: font size and padding (x, y) as the platform gives them.
struct ButtonFamily {
    const char* prefix; // "", "Sm", "Md"
    int font_size;
    int pad_x;
    int pad_y;
};
ButtonFamily button_family(const QString& prefix);

// UI font N / mono font N: N points plus the platform offset.
QFont ui_font(int size, bool bold = false);
QFont mono_font(int size);
// The UI font at exactly this size, for places whose sizes are not offset.
QFont ui_font_exact(int size, bool bold = false);

// Colours of one button style: normal, hover and disabled.
struct ButtonColours {
    QString background;
    QString text;
    QString hover;
    QString disabled_background;
    QString disabled_text;
};
// Style name such as "Primary", "SmGreen", "MdNavy"; false when unknown.
bool button_colours(const QString& style, ButtonColours* out);

// The application-wide style sheet built from the palette and the platform
// table (`_setup_style`).
QString style_sheet();
// Installs the flat Fusion style, a palette from the colours above and the
// style sheet on the running application.
void _setup_style();

} // namespace selvane::app
