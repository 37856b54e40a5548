#pragma once

#include "app/app_context.h"
#include "app/main_thread.h"
#include "editor/logic/lookup_flow.h"
#include "services/lookup_result.h"

#include <QDialog>
#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <optional>

namespace selvane::app {

class Id3Page;
class ServiceConnect;

// The choice among several search results: one row per result (at most ten
// shown at once), the first selected; Apply or a double click chooses.
class ResultsDialog : public QDialog {
    Q_OBJECT
public:
    ResultsDialog(const QList<LookupResult>& results, QWidget* main_window);

    QListWidget* list() const { return list_; }
    QPushButton* apply_button() const { return apply_; }
    QPushButton* cancel_button() const { return cancel_; }
    // The row chosen when the dialog was accepted with a row selected.
    std::optional<int> chosen() const;

private:
    QListWidget* list_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The tag form's online lookup and fingerprint lookup: the search on a
// worker with a countdown in the lookup status, the choice among several
// results, the chosen values laid over the form after an undo snapshot and
// the cover fetched afterwards. Nothing is written to the file. A hand-back
// that arrives after the form moved on to another file (or was cleared) is
// dropped. Owns the service connection dialogs.
class OnlineLookup : public QObject {
    Q_OBJECT
public:
    OnlineLookup(AppContext& ctx, Id3Page* form);
    ~OnlineLookup() override;

    void _id3_online_lookup();
    void _id3_lookup_done(const QList<LookupResult>& results, const QString& error);
    void _id3_show_results(const QList<LookupResult>& results);
    void _id3_apply_result(const LookupResult& result);
    void _id3_cover_fetched(const FetchedCover& cover);
    void _id3_acoustid_lookup();

    ServiceConnect& connect_dialogs() const { return *connect_; }

    // Searches, fingerprint lookups and cover fetches still running, across
    // all windows; the program's end does not wait for them.
    static int live_workers() { return live_workers_.load(); }

private:
    // A file is current and no lookup of it is running.
    bool may_start() const;
    void set_lookup_buttons(bool enabled);
    void start_countdown(const QString& key, const QString& source);
    void show_countdown();
    // Whether a hand-back started under `generation` still belongs to the
    // file the form shows.
    bool still_shown(std::uint64_t generation) const;
    // The hand-back of a search or fingerprint lookup: the countdown stops;
    // false when the form moved on and the result is to be dropped.
    bool lookup_ended(std::uint64_t generation);
    void search_done(std::uint64_t generation, const QList<LookupResult>& results, const QString& error);
    void fingerprint_done(std::uint64_t generation, const std::optional<LookupResult>& result, const QString& error);
    void cover_done(std::uint64_t generation, std::uint64_t apply, const FetchedCover& cover);

    AppContext& ctx_;
    QPointer<Id3Page> form_;
    ServiceConnect* connect_ = nullptr;
    QTimer countdown_timer_;
    Countdown countdown_;
    QString countdown_key_;
    QString countdown_source_;
    std::uint64_t countdown_generation_ = 0;
    // The form generation of the running search or fingerprint lookup.
    std::optional<std::uint64_t> running_;
    // Counts the applied results; a cover belongs to the latest only.
    std::uint64_t applied_ = 0;
    DoorHandle door_;
    static std::atomic<int> live_workers_;
};

} // namespace selvane::app
