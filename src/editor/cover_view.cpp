#include "editor/cover_view.h"

#include "app/theme.h"
#include "i18n/catalogue.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace selvane::app {

namespace {

constexpr double kLobes = 3.0;

double lanczos(double x)
{
    x = std::abs(x);
    if (x < 1e-9)
        return 1.0;
    if (x >= kLobes)
        return 0.0;
    const double px = std::numbers::pi * x;
    return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// The weights of one output sample over the source samples it draws on.
struct Tap {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Tap> taps(int src, int dst)
{
    const double scale = double(src) / dst;
    // Shrinking widens the kernel so every source sample counts.
    const double filter_scale = std::max(1.0, scale);
    const double support = kLobes * filter_scale;
    std::vector<Tap> out(dst);
    for (int i = 0; i < dst; ++i) {
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, int(std::floor(centre - support)));
        const int hi = std::min(src, int(std::ceil(centre + support)));
        Tap& t = out[i];
        t.first = lo;
        double sum = 0;
        for (int j = lo; j < hi; ++j) {
            const double w = lanczos((j + 0.5 - centre) / filter_scale);
            t.weights.push_back(w);
            sum += w;
        }
        if (sum != 0)
            for (double& w : t.weights)
                w /= sum;
    }
    return out;
}

int clamp_channel(double v)
{
    return std::clamp(int(std::lround(v)), 0, 255);
}

} // namespace

QImage lanczos_fit(const QImage& image, int width, int height)
{
    const QImage src = image.convertToFormat(QImage::Format_RGB32);
    if (src.isNull())
        return {};
    const double ratio = std::min({1.0, double(width) / src.width(), double(height) / src.height()});
    const int w = std::max(1, int(std::lround(src.width() * ratio)));
    const int h = std::max(1, int(std::lround(src.height() * ratio)));
    if (w == src.width() && h == src.height())
        return src;

    // Horizontal pass into floating point, then the vertical pass.
    const std::vector<Tap> across = taps(src.width(), w);
    std::vector<double> mid(std::size_t(w) * src.height() * 3);
    for (int y = 0; y < src.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            double r = 0, g = 0, b = 0;
            const Tap& t = across[x];
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const QRgb p = line[t.first + int(k)];
                r += t.weights[k] * qRed(p);
                g += t.weights[k] * qGreen(p);
                b += t.weights[k] * qBlue(p);
            }
            double* m = &mid[(std::size_t(y) * w + x) * 3];
            m[0] = r;
            m[1] = g;
            m[2] = b;
        }
    }
    const std::vector<Tap> down = taps(src.height(), h);
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const Tap& t = down[y];
        for (int x = 0; x < w; ++x) {
            double r = 0, g = 0, b = 0;
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const double* m = &mid[(std::size_t(t.first + int(k)) * w + x) * 3];
                r += t.weights[k] * m[0];
                g += t.weights[k] * m[1];
                b += t.weights[k] * m[2];
            }
            line[x] = qRgb(clamp_channel(r), clamp_channel(g), clamp_channel(b));
        }
    }
    return out;
}

std::optional<QImage> cover_thumbnail(const QByteArray& bytes)
{
    QImage image;
    if (!image.loadFromData(bytes))
        return std::nullopt;
    const QImage fitted = lanczos_fit(image, COVER_BOX, COVER_BOX);
    QImage canvas(COVER_BOX, COVER_BOX, QImage::Format_RGB32);
    canvas.fill(QColor(0x22, 0x22, 0x22));
    QPainter p(&canvas);
    p.drawImage((COVER_BOX - fitted.width()) / 2, (COVER_BOX - fitted.height()) / 2, fitted);
    return canvas;
}

CoverView::CoverView(QWidget* parent)
    : ClickableLabel(_(QStringLiteral("id3_cover_none")),
                     QStringLiteral("background: #222222; color: %1;").arg(MUTED),
                     QStringLiteral("background: #222222; color: %1;").arg(MUTED), parent)
{
    setFont(ui_font(15));
    setAlignment(Qt::AlignCenter);
    setFixedSize(COVER_BOX, COVER_BOX);
    setCursor(Qt::PointingHandCursor);
    shown_text_ = text();
}

void CoverView::show_cover(const std::optional<QByteArray>& bytes)
{
    pending_ = bytes;
    if (!bytes) {
        // The dark canvas with the text over it.
        QPixmap canvas(COVER_BOX, COVER_BOX);
        canvas.fill(QColor(0x22, 0x22, 0x22));
        shown_text_ = _(QStringLiteral("id3_cover_no_cover_nl"));
        QPainter p(&canvas);
        p.setFont(font());
        p.setPen(QColor(MUTED));
        p.drawText(canvas.rect(), Qt::AlignCenter, shown_text_);
        p.end();
        photo_ = canvas;
        setPixmap(photo_);
        return;
    }
    if (const std::optional<QImage> thumb = cover_thumbnail(*bytes)) {
        shown_text_.clear();
        photo_ = QPixmap::fromImage(*thumb);
        setPixmap(photo_);
        return;
    }
    shown_text_ = _(QStringLiteral("id3_cover_invalid"));
    photo_ = QPixmap();
    setPixmap(QPixmap());
    setText(shown_text_);
}

} // namespace selvane::app
