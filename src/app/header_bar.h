#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

namespace selvane::app {

class ClickableLabel;
class ElidingLabel;

// Where "logo.png" is looked for, in order: the resource folder of a packaged
// application (Contents/Resources in a macOS bundle, <prefix>/share/selvane
// when installed on Linux), "Frameworks" beside the executable's folder, "_internal"
// inside it, and the executable's own folder.
QStringList logo_candidates(const QString& executable_dir);
// The first candidate that exists, decoded and scaled to size × size; a null
// pixmap when none exists or the first one does not decode.
QPixmap _load_logo(const QString& executable_dir, int size = 44);

// The header bar: accent strip, optional logo, title, subtitle and version on
// the left; language box, update and help labels on the right.
class HeaderBar : public QWidget {
    Q_OBJECT
public:
    explicit HeaderBar(QWidget* parent = nullptr);

    QLabel* logo_lbl = nullptr; // null when no logo loaded
    ElidingLabel* subtitle_lbl = nullptr;
    QComboBox* lang_box = nullptr;
    ClickableLabel* update_lbl = nullptr;
    ClickableLabel* help_lbl = nullptr;

Q_SIGNALS:
    void help_clicked();
    void update_clicked();
    // Every choice in the language box, also of the code already shown.
    void language_chosen(const QString& code);
};

} // namespace selvane::app
