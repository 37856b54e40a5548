#include "editor/connect_dialogs.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "core/settings.h"
#include "editor/id3_page.h"
#include "editor/logic/lookup_flow.h"
#include "i18n/catalogue.h"
#include "services/credentials.h"
#include "services/discogs.h"
#include "services/spotify.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <thread>

namespace selvane::app {

std::atomic<int> ServiceConnect::live_requests_{0};

namespace {

// The common frame of the three dialogs: title, BG, fixed size, 30 px at the
// sides and 24 px at top and bottom, the heading and the instructions with
// their gaps above and below. Everything is aligned left.
QVBoxLayout* dialog_frame(QDialog* d, const QString& title, const QString& instructions, int above, int below)
{
    d->setWindowTitle(title);
    d->setModal(true);
    d->setObjectName(QStringLiteral("serviceDialog"));
    d->setStyleSheet(QStringLiteral("#serviceDialog { background: %1; }").arg(BG));
    auto* lay = new QVBoxLayout(d);
    lay->setContentsMargins(30, 24, 30, 24);
    lay->setSpacing(0);
    lay->setSizeConstraint(QLayout::SetFixedSize); // not resizable
    lay->addWidget(text_label(d, title, ui_font(18, true), TEXT), 0, Qt::AlignLeft);
    lay->addSpacing(above);
    QLabel* text = text_label(d, instructions, ui_font(15), MUTED);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lay->addWidget(text, 0, Qt::AlignLeft);
    lay->addSpacing(below);
    return lay;
}

// A button that opens a page in the system's browser.
QPushButton* browser_button(QDialog* d, QVBoxLayout* lay, const QString& text, UserDialogs& dialogs, QUrl url)
{
    QPushButton* b = _btn(d, text, [&dialogs, url] { dialogs.open_url(url); }, QStringLiteral("Secondary"));
    lay->addWidget(b, 0, Qt::AlignLeft);
    return b;
}

// A text entry in the UI font 15; `secret` shows bullets only.
QLineEdit* entry(QWidget* parent, bool secret)
{
    auto* e = new QLineEdit(parent);
    e->setFont(ui_font(15));
    if (secret)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

// The closing row: a primary button and, 8 px to its right, Cancel.
std::pair<QPushButton*, QPushButton*> button_row(QDialog* d, QVBoxLayout* lay, const QString& primary,
                                                 std::function<void()> action)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QPushButton* ok = _btn(d, primary, std::move(action), QStringLiteral("Primary"));
    QPushButton* cancel = _btn(d, _(QStringLiteral("btn_cancel")), [d] { d->reject(); }, QStringLiteral("Secondary"));
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addStretch(1);
    lay->addLayout(row);
    return {ok, cancel};
}

QLabel* status_label(QWidget* parent)
{
    return text_label(parent, QString(), ui_font(14), MUTED);
}

} // namespace

DiscogsPinDialog::DiscogsPinDialog(QString req_token, QString req_secret, UserDialogs& dialogs, QWidget* main_window)
    : QDialog(main_window), req_token_(std::move(req_token)), req_secret_(std::move(req_secret)),
      door_(std::make_shared<MainThreadDoor>(this))
{
    QVBoxLayout* lay = dialog_frame(this, _(QStringLiteral("discogs_connect_title")),
                                    _(QStringLiteral("discogs_pin_instructions")), 12, 16);
    open_btn = browser_button(this, lay, _(QStringLiteral("btn_open_browser")), dialogs, QUrl(auth_url()));
    lay->addSpacing(14);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(text_label(this, _(QStringLiteral("discogs_pin_label")), ui_font(15), MUTED));
    pin_edit = entry(this, false);
    pin_edit->setFixedWidth(QFontMetrics(pin_edit->font()).horizontalAdvance(QString(14, QLatin1Char('0'))) + 12);
    row->addWidget(pin_edit);
    row->addStretch(1);
    lay->addLayout(row);
    lay->addSpacing(6);
    status_lbl = status_label(this);
    lay->addWidget(status_lbl, 0, Qt::AlignLeft);
    lay->addSpacing(10);
    std::tie(connect_btn, cancel_btn) =
        button_row(this, lay, _(QStringLiteral("btn_connect")), [this] { _discogs_connect(); });
    connect(pin_edit, &QLineEdit::returnPressed, this, &DiscogsPinDialog::_discogs_connect);

    adjustSize();
    centre_over(this, main_window);
    pin_edit->setFocus();
}

DiscogsPinDialog::~DiscogsPinDialog()
{
    // An exchange still running hands back into nothing: the attempt ended.
    door_->revoke();
}

QString DiscogsPinDialog::auth_url() const
{
    return discogs_authorize_url(req_token_);
}

void DiscogsPinDialog::_discogs_connect()
{
    if (!connect_btn->isEnabled())
        return;
    const QString pin = pin_edit->text().trimmed();
    if (pin.isEmpty()) {
        status_lbl->setText(_(QStringLiteral("discogs_pin_enter_hint")));
        return;
    }
    status_lbl->setText(_(QStringLiteral("discogs_connecting")));
    connect_btn->setEnabled(false);
    std::thread([token = req_token_, secret = req_secret_, pin, door = door_, this] {
        QString access, access_secret, error;
        try {
            std::tie(access, access_secret) = _discogs_get_access_token(token, secret, pin);
        } catch (const std::exception& e) {
            error = failure_message(e);
        }
        // `this` is touched on the main thread only, while the door is open.
        door->post([this, access, access_secret, error] { exchange_done(access, access_secret, error); });
    }).detach();
}

void DiscogsPinDialog::exchange_done(const QString& token, const QString& secret, const QString& error)
{
    QString failure = error;
    if (failure.isEmpty()) {
        // Stored only while the dialog is open: a closed dialog ended the attempt.
        try {
            _discogs_save_token(token, secret);
        } catch (const ServiceError& e) {
            failure = e.message();
        }
    }
    if (!failure.isEmpty()) {
        status_lbl->setText(_(QStringLiteral("discogs_error"), {{QStringLiteral("msg"), failure}}));
        connect_btn->setEnabled(true);
        return;
    }
    accept();
}

SpotifyDialog::SpotifyDialog(UserDialogs& dialogs, QWidget* main_window) : QDialog(main_window)
{
    QVBoxLayout* lay =
        dialog_frame(this, _(QStringLiteral("spotify_connect_title")), spotify_instructions_text(), 10, 14);
    dashboard_btn = browser_button(this, lay, _(QStringLiteral("spotify_open_dashboard")), dialogs,
                                   QUrl(setting(Setting::SpotifyDashboardUrl)));
    for (bool secret : {false, true}) {
        lay->addSpacing(10);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        QLabel* label = text_label(this, secret ? QStringLiteral("Client Secret:") : QStringLiteral("Client ID:"),
                                   ui_font(15), MUTED);
        label->setFixedWidth(QFontMetrics(label->font()).horizontalAdvance(QString(14, QLatin1Char('0'))));
        row->addWidget(label);
        QLineEdit* e = entry(this, secret);
        e->setMinimumWidth(320);
        row->addWidget(e, 1);
        lay->addLayout(row);
        (secret ? secret_edit : id_edit) = e;
    }
    lay->addSpacing(6);
    status_lbl = status_label(this);
    lay->addWidget(status_lbl, 0, Qt::AlignLeft);
    lay->addSpacing(10);
    std::tie(save_btn, cancel_btn) = button_row(this, lay, _(QStringLiteral("btn_save")), [this] { save(); });

    adjustSize();
    centre_over(this, main_window);
}

void SpotifyDialog::save()
{
    const QString id = id_edit->text().trimmed();
    const QString secret = secret_edit->text().trimmed();
    if (id.isEmpty() || secret.isEmpty()) {
        status_lbl->setText(_(QStringLiteral("spotify_fields_required")));
        return;
    }
    try {
        _spotify_save_creds(id, secret);
    } catch (const ServiceError& e) {
        status_lbl->setText(QStringLiteral("✗ ") + e.message());
        return;
    }
    // A token cached for earlier credentials must not serve the new ones.
    _spotify_forget_token();
    Q_EMIT saved();
    accept();
}

AcoustidKeyDialog::AcoustidKeyDialog(UserDialogs& dialogs, QWidget* main_window) : QDialog(main_window)
{
    QVBoxLayout* lay = dialog_frame(this, _(QStringLiteral("acoustid_title")), acoustid_instructions_text(), 10, 14);
    site_btn = browser_button(this, lay, acoustid_open_site_text(), dialogs, QUrl(setting(Setting::AcoustidLoginUrl)));
    lay->addSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(text_label(this, _(QStringLiteral("acoustid_key_label")), ui_font(15), MUTED));
    key_edit = entry(this, true);
    key_edit->setText(_acoustid_api_key());
    key_edit->setMinimumWidth(280);
    row->addWidget(key_edit, 1);
    lay->addLayout(row);
    lay->addSpacing(12);
    std::tie(save_btn, cancel_btn) = button_row(this, lay, _(QStringLiteral("btn_save")), [this, &dialogs] {
        const QString key = key_edit->text().trimmed();
        if (!key.isEmpty()) {
            try {
                _acoustid_save_key(key);
            } catch (const ServiceError& e) {
                // The dialog stays open, so the user may try again or cancel.
                dialogs.error(this, _(QStringLiteral("acoustid_title")), e.message());
                return;
            }
        }
        accept();
    });

    adjustSize();
    centre_over(this, main_window);
}

ServiceConnect::ServiceConnect(AppContext& ctx, Id3Page* form)
    : QObject(form ? static_cast<QObject*>(form) : ctx.window), ctx_(ctx), form_(form),
      door_(std::make_shared<MainThreadDoor>(this))
{
    AppState& s = ctx_.state;
    s._discogs_auth_dialog = [this] { _discogs_auth_dialog(); };
    s._spotify_auth_dialog = [this] { _spotify_auth_dialog(); };
    if (QPushButton* b = discogs_btn()) {
        connect(b, &QPushButton::clicked, this, &ServiceConnect::_discogs_auth_dialog);
        b->setEnabled(true);
    }
    if (QPushButton* b = spotify_btn()) {
        connect(b, &QPushButton::clicked, this, &ServiceConnect::_spotify_auth_dialog);
        b->setEnabled(true);
    }
    _discogs_update_auth_ui();
    _spotify_update_auth_ui();
}

ServiceConnect::~ServiceConnect()
{
    door_->revoke();
}

QPushButton* ServiceConnect::discogs_btn() const
{
    return form_ ? form_->_discogs_connect_btn : nullptr;
}

QPushButton* ServiceConnect::spotify_btn() const
{
    return form_ ? form_->_spotify_connect_btn : nullptr;
}

void ServiceConnect::_discogs_update_auth_ui()
{
    if (QPushButton* b = discogs_btn())
        b->setText(_(discogs_connected() ? QStringLiteral("discogs_connected") : QStringLiteral("discogs_connect_btn")));
}

void ServiceConnect::_spotify_update_auth_ui()
{
    if (QPushButton* b = spotify_btn())
        b->setText(_(spotify_connected() ? QStringLiteral("spotify_connected") : QStringLiteral("spotify_connect_btn")));
}

void ServiceConnect::disconnect_service(const QString& title_key, const QString& question_key,
                                        const std::function<void()>& forget)
{
    if (!ctx_.dialogs.ask_yes_no(ctx_.window, _(title_key), _(question_key)))
        return;
    try {
        forget();
    } catch (const ServiceError& e) {
        ctx_.dialogs.error(ctx_.window, _(title_key), e.message());
    }
}

void ServiceConnect::_discogs_auth_dialog()
{
    if (requesting_)
        return;
    if (discogs_connected()) {
        disconnect_service(QStringLiteral("discogs_title"), QStringLiteral("discogs_disconnect_confirm"),
                           [] { _discogs_save_token(QString(), QString()); });
        _discogs_update_auth_ui();
        return;
    }
    requesting_ = true;
    if (QPushButton* b = discogs_btn()) {
        b->setEnabled(false);
        b->setText(_(QStringLiteral("discogs_connecting")));
        b->repaint();
    }
    ++live_requests_;
    std::thread([door = door_, this] {
        QString token, secret, error;
        try {
            std::tie(token, secret) = _discogs_get_request_token();
        } catch (const std::exception& e) {
            error = failure_message(e);
        }
        // `this` is touched on the main thread only, while the door is open.
        door->post([this, token, secret, error] {
            requesting_ = false;
            if (error.isEmpty())
                _discogs_show_pin_dialog(token, secret);
            else
                _discogs_auth_failed(error);
        });
        --live_requests_;
    }).detach();
}

void ServiceConnect::_discogs_auth_failed(const QString& msg)
{
    _discogs_update_auth_ui();
    if (QPushButton* b = discogs_btn())
        b->setEnabled(true);
    ctx_.dialogs.error(ctx_.window, _(QStringLiteral("discogs_title")),
                       _(QStringLiteral("discogs_connect_failed"), {{QStringLiteral("msg"), msg}}));
}

void ServiceConnect::_discogs_show_pin_dialog(const QString& req_token, const QString& req_secret)
{
    if (QPushButton* b = discogs_btn())
        b->setEnabled(true);
    _discogs_update_auth_ui();
    DiscogsPinDialog dialog(req_token, req_secret, ctx_.dialogs, ctx_.window);
    ctx_.dialogs.run_modal(dialog);
    _discogs_update_auth_ui();
}

void ServiceConnect::_spotify_auth_dialog()
{
    if (spotify_connected()) {
        disconnect_service(QStringLiteral("spotify_title"), QStringLiteral("spotify_disconnect_confirm"), [] {
            // Also the token obtained with the credentials goes.
            _spotify_forget_token();
            _spotify_save_creds(QString(), QString());
        });
        _spotify_update_auth_ui();
        return;
    }
    if (spotify_) {
        spotify_->raise();
        spotify_->activateWindow();
        return;
    }
    spotify_ = new SpotifyDialog(ctx_.dialogs, ctx_.window);
    spotify_->setAttribute(Qt::WA_DeleteOnClose);
    connect(spotify_, &SpotifyDialog::saved, this, &ServiceConnect::_spotify_update_auth_ui);
    // Modal for the window's input, but the call does not wait for it.
    spotify_->show();
}

void ServiceConnect::_acoustid_key_dialog()
{
    if (acoustid_) {
        acoustid_->raise();
        acoustid_->activateWindow();
        return;
    }
    acoustid_ = new AcoustidKeyDialog(ctx_.dialogs, ctx_.window);
    acoustid_->setAttribute(Qt::WA_DeleteOnClose);
    acoustid_->show();
}

} // namespace selvane::app
