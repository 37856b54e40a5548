#include "tabs/info_page.h"

#include "app/app_state.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "i18n/catalogue.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace selvane::app {

namespace {

// Initial widths of the ten columns; a column can be narrowed to 50 px.
constexpr std::array<int, INFO_COLUMNS> kColumnWidths{280, 70, 100, 90, 80, 80, 90, 60, 70, 70};
constexpr int kMinColumnWidth = 50;
// The widest usual cell of each column. The widths above fit the designed
// font; where the system lacks it, a wider one would cut headings and cells.
const std::array<const char*, INFO_COLUMNS> kWideCells{"",      "WAVEX",   "192 kHz", "32 bit", "8",
                                                       "88:88", "1023 KB", "888.88",  "12A",    "1411 kbps"};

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
    col->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(0);
    head->addWidget(text_label(page, _(QStringLiteral("tab_info")), ui_font(22, true), TEXT));
    head->addSpacing(24);
    status_lbl = text_label(page, table_.status(), ui_font(16), MUTED);
    head->addWidget(status_lbl);
    head->addStretch(1);
    hint_lbl = text_label(page, _(QStringLiteral("info_sort_hint")), ui_font(15), MUTED);
    head->addWidget(hint_lbl);
    col->addLayout(head);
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
    // Wide enough for each heading with a sort arrow, as the header itself
    // measures it, and for the usual cells; never narrower than designed.
    QStringList arrowed = info_column_titles();
    for (QString& title : arrowed)
        title += QStringLiteral(" ▼");
    tree->setHeaderLabels(arrowed);
    tree->ensurePolished();
    header->ensurePolished();
    const QFontMetrics cell_fm(tree->font());
    for (int c = 0; c < INFO_COLUMNS; ++c) {
        const int need = std::max(header->sectionSizeHint(c),
                                  cell_fm.horizontalAdvance(QString::fromUtf8(kWideCells[std::size_t(c)])) + 8);
        tree->setColumnWidth(c, std::max(kColumnWidths[std::size_t(c)], need));
    }
    tree->setHeaderLabels(table_.headings());
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) { _info_sort(column); });
    inside->addWidget(tree);
}

void InfoPage::_info_refresh()
{
    table_.refresh(ctx_.state._id3_list.files(), ctx_.state._id3_tags.source());
    status_lbl->setText(table_.status());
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
    tree->setHeaderLabels(table_.headings());
    if (keep)
        tree->setCurrentItem(keep);
}

} // namespace selvane::app
