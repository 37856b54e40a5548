#pragma once

#include "app/app_context.h"
#include "app/source_box.h"

#include <QButtonGroup>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>

namespace selvane::app {

// The conversion page: sources and destination, the target format and, for
// MP3, the bitrate; each file goes through `convert_audio` in the job
// runner. Without ffmpeg the whole page stays disabled.
class ConvPage : public QObject {
    Q_OBJECT
public:
    ConvPage(QWidget* page, AppContext& ctx);

    void _conv_format_changed();
    void _start_conv();

    QString _conv_format_var() const;
    int _bitrate() const;
    // Chooses a format or bitrate as a click on its radio button does.
    void choose_format(const QString& fmt);
    void choose_bitrate(int kbps);

    SourceBox* sources = nullptr;
    QLabel* hint_lbl = nullptr;
    QWidget* _conv_br_frame = nullptr;
    QButtonGroup* format_group = nullptr;
    QButtonGroup* bitrate_group = nullptr;

private:
    void _build_conv_tab(QWidget* page);
    void update_start_button();

    AppContext& ctx_;
    QSpacerItem* br_gap_ = nullptr;
};

} // namespace selvane::app
