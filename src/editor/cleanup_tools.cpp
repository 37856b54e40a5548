#include "editor/cleanup_tools.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/output_panel.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "editor/id3_page.h"
#include "i18n/catalogue.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace selvane::app {

namespace {

// A resizable modal window in the background colour, `width` × `height`
// centred on the main window, with the padding both clean-up windows share.
QVBoxLayout* window_frame(QDialog* dialog, const QString& name, const QString& title, int width, int height,
                          QWidget* main_window)
{
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    dialog->setObjectName(name);
    dialog->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(name, BG));
    dialog->resize(width, height);
    centre_over(dialog, main_window);
    auto* frame = new QVBoxLayout(dialog);
    frame->setContentsMargins(20, 16, 20, 16);
    frame->setSpacing(0);
    return frame;
}

QLabel* bold_heading(QWidget* parent, const QString& text)
{
    QLabel* label = text_label(parent, text, ui_font(16, true), TEXT);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Width of `chars` characters of the font, as a character-wide entry counts.
int char_width(const QFont& font, int chars)
{
    return QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * chars;
}

} // namespace

DupesDialog::DupesDialog(const std::vector<DuplicateGroup>& groups, QWidget* main_window) : QDialog(main_window)
{
    QVBoxLayout* frame = window_frame(this, QStringLiteral("dupesDialog"), _(QStringLiteral("dupes_found_title")),
                                      800, 520, main_window);
    summary = bold_heading(this, duplicates_summary(groups));
    frame->addWidget(summary, 0, Qt::AlignLeft);

    frame->addSpacing(10);
    listing = new QPlainTextEdit(this);
    listing->setReadOnly(true);
    listing->setLineWrapMode(QPlainTextEdit::NoWrap);
    listing->setFont(mono_font(14));
    listing->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: %2; }").arg(LOG_FG, LOG_BG));
    listing->setPlainText(duplicates_listing(groups));
    listing->setMinimumHeight(QFontMetrics(listing->font()).lineSpacing() * 20);
    frame->addWidget(listing, 1);

    frame->addSpacing(10);
    close_btn = _sbtn(this, _(QStringLiteral("btn_close")), [this] { accept(); });
    // The small family's font 15 and colours, with wider padding: 16 × 6 pixels.
    close_btn->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 16px; }"));
    frame->addWidget(close_btn, 0, Qt::AlignLeft);
}

GenreNormDialog::GenreNormDialog(const std::vector<GenreSuggestion>& suggestions, QWidget* main_window)
    : QDialog(main_window), suggestions_(suggestions)
{
    QVBoxLayout* frame = window_frame(this, QStringLiteral("genreNormDialog"), _(QStringLiteral("genre_norm_title")),
                                      700, 500, main_window);
    header = bold_heading(this, _(QStringLiteral("genre_norm_suggestions"),
                                  {{QStringLiteral("n"), int(suggestions.size())}}));
    frame->addWidget(header, 0, Qt::AlignLeft);

    frame->addSpacing(10);
    auto* host = new QWidget(this);
    QWidget* content = vertical_scroller(host, QStringLiteral("genreNormRows"), BG);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    const QFont font = ui_font(15);
    for (const GenreSuggestion& s : suggestions) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        QLabel* current = text_label(content, genre_row_label(s), font, MUTED);
        current->setTextFormat(Qt::PlainText);
        current->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        current->setFixedWidth(char_width(font, 28));
        QLabel* arrow = text_label(content, QString::fromUtf8("→"), font, MUTED);
        arrow->setContentsMargins(6, 0, 6, 0);
        auto* entry = new QLineEdit(s.proposed, content);
        entry->setFont(font);
        entry->setFixedWidth(char_width(font, 28));
        row->addWidget(current);
        row->addWidget(arrow);
        row->addWidget(entry);
        row->addStretch(1);
        rows->addLayout(row);
        currents << current;
        entries << entry;
    }
    rows->addStretch(1);
    frame->addWidget(host, 1);

    frame->addSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    apply_btn = _sbtn(this, _(QStringLiteral("btn_apply")), [this] { accept(); }, QStringLiteral("Primary"));
    cancel_btn = _sbtn(this, _(QStringLiteral("btn_cancel")), [this] { reject(); });
    buttons->addWidget(apply_btn);
    buttons->addWidget(cancel_btn);
    buttons->addStretch(1);
    frame->addLayout(buttons);
}

std::vector<std::pair<QString, QString>> GenreNormDialog::rows() const
{
    std::vector<std::pair<QString, QString>> out;
    for (size_t i = 0; i < suggestions_.size(); ++i)
        out.emplace_back(suggestions_[i].current, entries.at(qsizetype(i))->text());
    return out;
}

CleanupTools::CleanupTools(AppContext& ctx, Id3Page* form) : QObject(ctx.window), ctx_(ctx), form_(form)
{
    AppState& s = ctx_.state;
    s._id3_find_dupes = [this] { _id3_find_dupes(); };
    s._id3_genre_normalize = [this] { _id3_genre_normalize(); };
}

void CleanupTools::_id3_find_dupes()
{
    AppState& s = ctx_.state;
    if (s._id3_list.files().isEmpty())
        return;
    const std::vector<DuplicateGroup> groups = duplicate_groups(s._id3_list.files(), s._id3_tags.source());
    if (groups.empty()) {
        ctx_.dialogs.info(ctx_.window, _(QStringLiteral("dupes_title")), _(QStringLiteral("dupes_none_found")));
        return;
    }
    DupesDialog dialog(groups, ctx_.window);
    ctx_.dialogs.run_modal(dialog);
}

void CleanupTools::_id3_genre_normalize()
{
    AppState& s = ctx_.state;
    // The page holds the button back while another writer runs; a call that
    // comes anyway does nothing rather than offer changes it may not write.
    if (s._id3_list.files().isEmpty() || s._write_guard.busy())
        return;
    const std::vector<GenreGroup> groups = genre_groups(s._id3_list.files(), s._id3_tags.source());
    const QString title = _(QStringLiteral("genre_norm_title"));
    if (groups.empty()) {
        ctx_.dialogs.info(ctx_.window, title, _(QStringLiteral("genre_norm_no_genres")));
        return;
    }
    const std::vector<GenreSuggestion> suggestions = genre_suggestions(groups);
    if (suggestions.empty()) {
        ctx_.dialogs.info(ctx_.window, title, _(QStringLiteral("genre_norm_all_ok")));
        return;
    }
    GenreNormDialog dialog(suggestions, ctx_.window);
    ctx_.dialogs.run_modal(dialog);
    if (dialog.result() == QDialog::Accepted)
        _apply(genre_plan(dialog.rows()));
}

void CleanupTools::_apply(const GenrePlan& plan)
{
    AppState& s = ctx_.state;
    if (plan.empty() || !s._write_guard.begin(QStringLiteral("genre_normalize")))
        return;
    const GenreApplyOutcome outcome = apply_genre_plan(s._id3_list.files(), plan);
    s._write_guard.end();
    // Each line and the catalogue text bring their own line break.
    for (const QString& line : outcome.noted + outcome.failed_lines)
        ctx_.output.append_now(line);
    ctx_.output.append_now(genre_norm_done(outcome.changed, int(outcome.failures.size())));
    files_rewritten(s, outcome.written);
    if (s._id3_update_stats)
        s._id3_update_stats();
    // Otherwise a later save would put the old spelling back.
    const std::optional<QString>& current = s._id3_list.current();
    if (form_ && current && outcome.written.contains(*current))
        form_->reload_fields();
}

} // namespace selvane::app
