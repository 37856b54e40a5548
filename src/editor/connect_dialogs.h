#pragma once

#include "app/app_context.h"
#include "app/main_thread.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <atomic>
#include <functional>

namespace selvane::app {

class Id3Page;
class UserDialogs;

// The Discogs PIN dialog: the authorisation page in the browser, the PIN the
// user reads there exchanged for the access token on a worker. A wrong PIN
// keeps the dialog open with the same request token; success stores the
// token and accepts the dialog.
class DiscogsPinDialog : public QDialog {
    Q_OBJECT
public:
    DiscogsPinDialog(QString req_token, QString req_secret, UserDialogs& dialogs, QWidget* main_window);
    ~DiscogsPinDialog() override;

    QString auth_url() const;

    QLineEdit* pin_edit = nullptr;
    QLabel* status_lbl = nullptr;
    QPushButton* open_btn = nullptr;
    QPushButton* connect_btn = nullptr;
    QPushButton* cancel_btn = nullptr;

private:
    void _discogs_connect();
    void exchange_done(const QString& token, const QString& secret, const QString& error);

    const QString req_token_;
    const QString req_secret_;
    DoorHandle door_;
};

// The Spotify application credentials; the secret is shown as bullets.
class SpotifyDialog : public QDialog {
    Q_OBJECT
public:
    SpotifyDialog(UserDialogs& dialogs, QWidget* main_window);

    QLineEdit* id_edit = nullptr;
    QLineEdit* secret_edit = nullptr;
    QLabel* status_lbl = nullptr;
    QPushButton* dashboard_btn = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* cancel_btn = nullptr;

Q_SIGNALS:
    void saved();

private:
    void save();
};

// The AcoustID application key, preset with the stored one as bullets; an
// empty entry keeps the stored key.
class AcoustidKeyDialog : public QDialog {
    Q_OBJECT
public:
    AcoustidKeyDialog(UserDialogs& dialogs, QWidget* main_window);

    QLineEdit* key_edit = nullptr;
    QPushButton* site_btn = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* cancel_btn = nullptr;
};

// Connecting and disconnecting the services: the Discogs PIN flow, the
// Spotify and AcoustID dialogs and the texts of the form's connect buttons.
// Registers the connect hooks that the lookups and the online batches call.
class ServiceConnect : public QObject {
    Q_OBJECT
public:
    // `form` holds the connect buttons; may be null.
    ServiceConnect(AppContext& ctx, Id3Page* form);
    ~ServiceConnect() override;

    void _discogs_update_auth_ui();
    void _spotify_update_auth_ui();
    void _discogs_auth_dialog();
    void _discogs_auth_failed(const QString& msg);
    void _discogs_show_pin_dialog(const QString& req_token, const QString& req_secret);
    void _spotify_auth_dialog();
    void _acoustid_key_dialog();

    // The open Spotify and AcoustID dialogs, null while none is open.
    SpotifyDialog* spotify_dialog() const { return spotify_; }
    AcoustidKeyDialog* acoustid_dialog() const { return acoustid_; }

    // Request-token fetches still running, across all windows.
    static int live_requests() { return live_requests_.load(); }

private:
    QPushButton* discogs_btn() const;
    QPushButton* spotify_btn() const;
    // The yes/no question before `forget` drops the stored credentials.
    void disconnect_service(const QString& title_key, const QString& question_key,
                            const std::function<void()>& forget);

    AppContext& ctx_;
    QPointer<Id3Page> form_;
    QPointer<SpotifyDialog> spotify_;
    QPointer<AcoustidKeyDialog> acoustid_;
    // A request token is being fetched: the button is disabled meanwhile,
    // and a hook call from elsewhere does not start a second fetch.
    bool requesting_ = false;
    DoorHandle door_;
    static std::atomic<int> live_requests_;
};

} // namespace selvane::app
