#include "editor/online_lookup.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "editor/connect_dialogs.h"
#include "editor/id3_page.h"
#include "i18n/catalogue.h"
#include "services/acoustid.h"
#include "services/credentials.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

namespace selvane::app {

std::atomic<int> OnlineLookup::live_workers_{0};

namespace {

constexpr int kResultsMaxRows = 10;
constexpr int kResultsColumns = 72;

} // namespace

ResultsDialog::ResultsDialog(const QList<LookupResult>& results, QWidget* main_window) : QDialog(main_window)
{
    auto [outer, heading] = heading_dialog(this, QStringLiteral("resultsDialog"), _(QStringLiteral("results_dialog_title")),
                                           _(QStringLiteral("results_dialog_heading")));
    outer->setSizeConstraint(QLayout::SetFixedSize); // not resizable

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("resultsFrame"));
    frame->setStyleSheet(QStringLiteral("#resultsFrame { border: 1px solid %1; background: %2; }").arg(BORDER, SURFACE));
    auto* inside = new QVBoxLayout(frame);
    inside->setContentsMargins(1, 1, 1, 1);
    list_ = new QListWidget(frame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The keyboard chooses too: Up and Down move the selection, Return
    // applies it.
    list_->setFocusPolicy(Qt::StrongFocus);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setFont(ui_font(19));
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: %1; color: %2; border: none; outline: none; }"
                                        "QListWidget::item:selected { background: %3; color: #ffffff; }")
                             .arg(SURFACE, TEXT, SEL_BG));
    for (const LookupResult& r : results)
        list_->addItem(QStringLiteral("  ") + r._display);
    if (list_->count() > 0)
        list_->setCurrentRow(0);
    const QFontMetrics metrics(list_->font());
    const int rows = std::clamp(int(results.size()), 1, kResultsMaxRows);
    const int width = metrics.horizontalAdvance(QString(kResultsColumns, QLatin1Char('0'))) +
                      list_->verticalScrollBar()->sizeHint().width();
    list_->setFixedSize(width, list_height_for_rows(list_, rows, width) + 2);
    inside->addWidget(list_);
    auto* list_row = new QHBoxLayout;
    list_row->setContentsMargins(20, 0, 20, 0);
    list_row->addWidget(frame);
    outer->addLayout(list_row);
    outer->addSpacing(14);
    std::tie(apply_, cancel_) = add_confirm_row(this, outer, _(QStringLiteral("btn_apply")), QStringLiteral("Primary"));
    apply_->setDefault(true);
    cancel_->setAutoDefault(false);
    connect(list_, &QListWidget::activated, this, [this] { accept(); });
    list_->setFocus();
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        list_->setCurrentItem(item);
        accept();
    });

    adjustSize();
    centre_over(this, main_window);
}

std::optional<int> ResultsDialog::chosen() const
{
    if (result() != QDialog::Accepted || list_->selectedItems().isEmpty())
        return std::nullopt;
    return list_->currentRow();
}

OnlineLookup::OnlineLookup(AppContext& ctx, Id3Page* form)
    : QObject(form ? static_cast<QObject*>(form) : ctx.window), ctx_(ctx), form_(form),
      connect_(new ServiceConnect(ctx, form)), door_(std::make_shared<MainThreadDoor>(this))
{
    connect_->setParent(this);
    countdown_timer_.setInterval(1000);
    connect(&countdown_timer_, &QTimer::timeout, this, [this] {
        if (countdown_.tick())
            show_countdown();
        if (countdown_.finished())
            countdown_timer_.stop();
    });
    if (form_) {
        connect(form_->lookup_btn, &QPushButton::clicked, this, &OnlineLookup::_id3_online_lookup);
        connect(form_->fingerprint_btn, &QPushButton::clicked, this, &OnlineLookup::_id3_acoustid_lookup);
    }
}

OnlineLookup::~OnlineLookup()
{
    door_->revoke();
}

bool OnlineLookup::may_start() const
{
    if (!form_ || !ctx_.state._id3_list.current())
        return false;
    return !(running_ && *running_ == form_->form_generation());
}

bool OnlineLookup::still_shown(std::uint64_t generation) const
{
    return form_ && ctx_.state._id3_list.current() && form_->form_generation() == generation;
}

void OnlineLookup::set_lookup_buttons(bool enabled)
{
    for (QPushButton* b : {form_->lookup_btn, form_->fingerprint_btn})
        b->setEnabled(enabled);
}

void OnlineLookup::start_countdown(const QString& key, const QString& source)
{
    countdown_key_ = key;
    countdown_source_ = source;
    countdown_generation_ = form_->form_generation();
    countdown_.start();
    show_countdown();
    countdown_timer_.start();
}

void OnlineLookup::show_countdown()
{
    // The form moved on: the next file's status is not ours to write.
    if (!still_shown(countdown_generation_)) {
        countdown_timer_.stop();
        return;
    }
    form_->set_lookup_status(_(countdown_key_, {{QStringLiteral("source"), countdown_source_},
                                                {QStringLiteral("n"), countdown_.seconds()}}));
}

void OnlineLookup::_id3_online_lookup()
{
    if (!may_start())
        return;
    const QString source = ctx_.state._id3_source_var;
    if (source == QLatin1String("Discogs") && !discogs_connected()) {
        connect_->_discogs_auth_dialog();
        return;
    }
    if (source == QLatin1String("Spotify") && !spotify_connected()) {
        connect_->_spotify_auth_dialog();
        return;
    }
    set_lookup_buttons(false);
    form_->set_status(QString());
    const QString path = *ctx_.state._id3_list.current();
    const SearchTerms terms = lookup_terms(path);
    const std::uint64_t generation = form_->form_generation();
    running_ = generation;
    start_countdown(QStringLiteral("lookup_searching"), source);

    ++live_workers_;
    std::thread([source, terms, generation, door = door_, this] {
        QList<LookupResult> results;
        QString error;
        try {
            results = search_source(source, terms);
        } catch (const std::exception& e) {
            error = failure_message(e);
        }
        // `this` is touched on the main thread only, while the door is open.
        door->post([this, generation, results, error] { search_done(generation, results, error); });
        --live_workers_;
    }).detach();
}

bool OnlineLookup::lookup_ended(std::uint64_t generation)
{
    if (running_ == generation)
        running_.reset();
    // Results for a file the form no longer shows are dropped; choosing that
    // file already enabled the buttons and emptied the status.
    if (!still_shown(generation))
        return false;
    countdown_timer_.stop();
    return true;
}

void OnlineLookup::search_done(std::uint64_t generation, const QList<LookupResult>& results, const QString& error)
{
    if (lookup_ended(generation))
        _id3_lookup_done(results, error);
}

void OnlineLookup::_id3_lookup_done(const QList<LookupResult>& results, const QString& error)
{
    set_lookup_buttons(true);
    if (!error.isEmpty()) {
        form_->set_lookup_status(QStringLiteral("✗ ") + error);
        return;
    }
    if (results.isEmpty()) {
        form_->set_lookup_status(_(QStringLiteral("lookup_no_results")));
        return;
    }
    if (results.size() == 1) {
        _id3_apply_result(results.first());
        return;
    }
    form_->set_lookup_status(_(QStringLiteral("lookup_multiple"), {{QStringLiteral("n"), int(results.size())}}));
    _id3_show_results(results);
}

void OnlineLookup::_id3_show_results(const QList<LookupResult>& results)
{
    const std::uint64_t generation = form_->form_generation();
    ResultsDialog dialog(results, ctx_.window);
    ctx_.dialogs.run_modal(dialog);
    const std::optional<int> row = dialog.chosen();
    if (row && still_shown(generation))
        _id3_apply_result(results.at(*row));
}

void OnlineLookup::_id3_apply_result(const LookupResult& result)
{
    form_->_id3_snapshot();
    form_->set_form(apply_result(form_->form_state(), result));
    const std::uint64_t apply = ++applied_;
    if (!has_cover_source(result)) {
        // Nothing to fetch: the countdown's text would outlive the search.
        form_->set_lookup_status(cover_status(FetchedCover::None));
        return;
    }
    form_->set_lookup_status(_(QStringLiteral("cover_loading")));
    const std::uint64_t generation = form_->form_generation();
    ++live_workers_;
    std::thread([result, generation, apply, door = door_, this] {
        const FetchedCover cover = fetch_result_cover(result);
        door->post([this, generation, apply, cover] { cover_done(generation, apply, cover); });
        --live_workers_;
    }).detach();
}

void OnlineLookup::cover_done(std::uint64_t generation, std::uint64_t apply, const FetchedCover& cover)
{
    // A cover for another file, or for a result applied before the latest, is dropped.
    if (apply != applied_ || !still_shown(generation))
        return;
    _id3_cover_fetched(cover);
}

void OnlineLookup::_id3_cover_fetched(const FetchedCover& cover)
{
    // The form's cover is replaced only when bytes arrive.
    if (cover.outcome == FetchedCover::Bytes)
        form_->_id3_show_cover(cover.bytes);
    form_->set_lookup_status(cover_status(cover.outcome));
}

void OnlineLookup::_id3_acoustid_lookup()
{
    if (!may_start())
        return;
    const QString key = _acoustid_api_key();
    if (key.isEmpty()) {
        connect_->_acoustid_key_dialog();
        return;
    }
    form_->_id3_snapshot();
    const std::uint64_t generation = form_->form_generation();
    running_ = generation;
    start_countdown(QStringLiteral("acoustid_searching"), QString());
    set_lookup_buttons(false);

    ++live_workers_;
    std::thread([path = *ctx_.state._id3_list.current(), key, generation, door = door_, this] {
        std::optional<LookupResult> result;
        QString error;
        try {
            result = acoustid_lookup(path, key);
        } catch (const std::exception& e) {
            error = failure_message(e);
        }
        door->post([this, generation, result, error] { fingerprint_done(generation, result, error); });
        --live_workers_;
    }).detach();
}

void OnlineLookup::fingerprint_done(std::uint64_t generation, const std::optional<LookupResult>& result,
                                    const QString& error)
{
    if (!lookup_ended(generation))
        return;
    set_lookup_buttons(true);
    if (!error.isEmpty())
        form_->set_lookup_status(_(QStringLiteral("acoustid_error"), {{QStringLiteral("msg"), error}}));
    else if (!result)
        form_->set_lookup_status(_(QStringLiteral("acoustid_no_match")));
    else
        _id3_apply_result(*result);
}

} // namespace selvane::app
