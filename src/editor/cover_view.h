#pragma once

#include "app/widgets.h"

#include <QByteArray>
#include <QImage>
#include <QPixmap>

#include <optional>

namespace selvane::app {

inline constexpr int COVER_BOX = 128;

// `image` shrunk to fit inside width × height keeping its aspect ratio, never
// enlarged, with a Lanczos (a = 3) filter; the result has no alpha channel.
QImage lanczos_fit(const QImage& image, int width, int height);

// The thumbnail of cover bytes: a 128 × 128 canvas of #222222 with the image
// fitted and centred (offsets rounded down); none when the bytes are no image.
std::optional<QImage> cover_thumbnail(const QByteArray& bytes);

// The cover box of the tag form: shows the pending cover, which it also
// holds, and runs `on_click` (the cover picker) when clicked.
class CoverView : public ClickableLabel {
    Q_OBJECT
public:
    explicit CoverView(QWidget* parent = nullptr);

    // `_id3_show_cover`: the bytes become the pending cover whatever the
    // display makes of them.
    void show_cover(const std::optional<QByteArray>& bytes);
    const std::optional<QByteArray>& pending() const { return pending_; }
    // What the box shows as text ("No\nCover", "Invalid image"); empty while
    // it shows a picture.
    const QString& shown_text() const { return shown_text_; }
    // The picture shown (`_id3_cover_photo`); null while it shows text only.
    const QPixmap& photo() const { return photo_; }

private:
    std::optional<QByteArray> pending_;
    QString shown_text_;
    QPixmap photo_;
};

} // namespace selvane::app
