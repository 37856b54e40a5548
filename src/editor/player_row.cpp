#include "editor/player_row.h"

#include "app/theme.h"
#include "app/widgets.h"
#include "editor/logic/player.h"
#include "i18n/catalogue.h"

#include <QHBoxLayout>

namespace selvane::app {

PlayerRow::PlayerRow(PreviewPlayer& player, QWidget* parent) : QWidget(parent), player_(player)
{
    setObjectName(QStringLiteral("id3Surface"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (!player_.available()) {
        notice_ = text_label(this, _(QStringLiteral("id3_player_not_available")), ui_font(15), MUTED);
        row->addWidget(notice_);
        row->addStretch(1);
        return;
    }
    play_ = _sbtn(this, _(QStringLiteral("id3_player_play")), [this] { player_.toggle(); }, QStringLiteral("Green"),
                  false);
    stop_ = _sbtn(this, _(QStringLiteral("id3_player_stop")), [this] { player_.stop(); }, QStringLiteral("Amber"));
    position_ = text_label(this, QString(), ui_font(15), MUTED);
    row->addWidget(play_);
    row->addSpacing(5);
    row->addWidget(stop_);
    row->addSpacing(10);
    row->addWidget(position_);
    row->addStretch(1);
    connect(&player_, &PreviewPlayer::changed, this, &PlayerRow::redraw);
}

void PlayerRow::redraw()
{
    play_->setEnabled(player_.play_enabled());
    play_->setText(_(player_.button_key()));
    position_->setText(player_.position_text());
}

} // namespace selvane::app
