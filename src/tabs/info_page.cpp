#include "tabs/info_page.h"

#include "app/app_state.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "i18n/catalogue.h"
#include "index/index_refresh.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QEvent>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace selvane::app {

namespace {

// Initial widths of the ten columns; a column can be narrowed to 50 px. A
// heading longer than its column (a long translation, the sort arrow) is
// elided and carries its whole text as a tooltip: wider columns would push
// the last ones off a small window.
constexpr std::array<int, INFO_COLUMNS> kColumnWidths{280, 70, 100, 90, 80, 80, 90, 60, 70, 70};
constexpr int kMinColumnWidth = 50;
constexpr int kHintGap = 24;

// The CSS size of a font that ui_font made, in the unit it was made in.
QString css_size(const QFont& font)
{
    return font.pixelSize() > 0 ? QStringLiteral("%1px").arg(font.pixelSize())
                                : QStringLiteral("%1pt").arg(font.pointSize());
}

// The table's own look ("Info"): taller rows than the theme's tree views and
// headings in TEXT rather than MUTED, since they are the table's only labels.
// The headings' font is part of the sheet: the header paints its sections in
// the sheet's font, not in the one set on the widget.
QString info_style()
{
    return QStringLiteral("QTreeWidget#Info { background: %1; color: %2; border: none; }"
                          "QTreeWidget#Info::item { height: 28px; }"
                          "QTreeWidget#Info QHeaderView { background: %3; border: none; }"
                          "QTreeWidget#Info QHeaderView::section { background: %3; color: %2; border: none; "
                          "border-right: 1px solid %4; padding: 4px; font-weight: bold; font-size: %5; }")
        .arg(SURFACE, TEXT, CARD, BORDER, css_size(ui_font(15, true)));
}

} // namespace

InfoPage::InfoPage(QWidget* page, AppContext& ctx) : QObject(page), ctx_(ctx)
{
    _build_info_tab(page);
    ctx_.state._info_refresh = [this] { _info_refresh(); };
}

void InfoPage::_build_info_tab(QWidget* page)
{
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(28, 24, 28, 24);
    col_margins_ = 2 * 28;
    col->setSpacing(0);

    // The title and status on the left, the sort hint on the right; where
    // they would meet, the hint takes a line of its own below them.
    head_ = new QBoxLayout(QBoxLayout::LeftToRight);
    head_->setContentsMargins(0, 0, 0, 0);
    head_->setSpacing(0);
    auto* title_row = new QHBoxLayout;
    title_row->setContentsMargins(0, 0, 0, 0);
    title_row->setSpacing(0);
    title_row->addWidget(text_label(page, _(QStringLiteral("tab_info")), ui_font(22, true), TEXT));
    title_row->addSpacing(24);
    status_lbl = text_label(page, table_.status(), ui_font(16), MUTED);
    title_row->addWidget(status_lbl);
    title_row->addStretch(1);
    head_->addLayout(title_row, 1);
    hint_lbl = text_label(page, _(QStringLiteral("info_sort_hint")), ui_font(15), MUTED);
    head_->addWidget(hint_lbl, 0, Qt::AlignLeft | Qt::AlignVCenter);
    col->addLayout(head_);
    page->installEventFilter(this);
    col->addSpacing(12);

    auto* frame = new QFrame(page);
    frame->setObjectName(QStringLiteral("infoFrame"));
    frame->setStyleSheet(QStringLiteral("#infoFrame { background: %1; border: 1px solid %2; }").arg(SURFACE, BORDER));
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(1, 1, 1, 1);
    inside->setSpacing(0);
    col->addWidget(frame, 1);

    tree = new QTreeWidget(frame);
    tree->setObjectName(QStringLiteral("Info"));
    tree->setStyleSheet(info_style());
    tree->setFont(ui_font(15));
    tree->setColumnCount(INFO_COLUMNS);
    tree->setRootIsDecorated(false);
    tree->setItemsExpandable(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tree->setFrameShape(QFrame::NoFrame);
    // The rows keep the order the table gives them; the view never sorts.
    tree->setSortingEnabled(false);

    QHeaderView* header = tree->header();
    header->setFont(ui_font(15, true));
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(kMinColumnWidth);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setTextElideMode(Qt::ElideRight);
    for (int c = 0; c < INFO_COLUMNS; ++c)
        tree->setColumnWidth(c, kColumnWidths[std::size_t(c)]);
    show_headings();
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { _info_sort(column); });
    connect(header, &QHeaderView::sectionResized, this, [this] { show_headings(); });
    inside->addWidget(tree);
}

void InfoPage::_info_refresh()
{
    table_.refresh(ctx_.state._id3_list.files(), ctx_.state._id3_tags.source(), thread_index(),
                   ctx_.state._id3_unread == 0);
    status_lbl->setText(table_.status());
    place_hint();
    show_rows();
}

void InfoPage::_info_sort(int column, bool toggle)
{
    table_.sort(column, toggle);
    show_rows();
}

void InfoPage::show_rows()
{
    QString selected;
    if (const QTreeWidgetItem* item = tree->currentItem(); item && item->isSelected())
        selected = item->data(0, Qt::UserRole).toString();
    tree->clear();

    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(table_.rows().size()));
    QTreeWidgetItem* keep = nullptr;
    for (const InfoRow& row : table_.rows()) {
        auto* item = new QTreeWidgetItem(QStringList(row.cells.begin(), row.cells.end()));
        item->setData(0, Qt::UserRole, row.path);
        if (!selected.isEmpty() && row.path == selected)
            keep = item;
        items.append(item);
    }
    tree->addTopLevelItems(items);
    show_headings();
    if (keep)
        tree->setCurrentItem(keep);
}

void InfoPage::show_headings()
{
    const QStringList headings = table_.headings();
    tree->setHeaderLabels(headings);
    QTreeWidgetItem* header = tree->headerItem();
    // Elided here rather than by the header, which measures with its own
    // margins and cuts the sheet's wider text without a "…".
    const QFontMetrics fm(tree->header()->font());
    for (int c = 0; c < headings.size(); ++c) {
        const int room = tree->columnWidth(c) - kHeadingPadding;
        header->setText(c, fm.elidedText(headings.at(c), Qt::ElideRight, room));
        header->setToolTip(c, headings.at(c));
    }
}

void InfoPage::place_hint()
{
    QWidget* page = status_lbl->parentWidget();
    const int left = page->width() - col_margins_;
    const int title_row = head_->itemAt(0)->minimumSize().width();
    const bool beside = title_row + kHintGap + hint_lbl->sizeHint().width() <= left;
    const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (head_->direction() != direction) {
        head_->setDirection(direction);
        head_->setSpacing(beside ? 0 : 4);
    }
}

bool InfoPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == status_lbl->parentWidget())
        place_hint();
    return QObject::eventFilter(watched, event);
}

} // namespace selvane::app
