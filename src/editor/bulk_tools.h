#pragma once

#include "app/app_context.h"
#include "app/main_thread.h"
#include "editor/field_tools.h"
#include "editor/logic/bulk_online.h"

#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <functional>

namespace selvane::app {

class Id3Page;

// The Batch & Export page's online tagging: tag all (tags and cover of the
// first match written into every loaded file) and cover all (a cover for every
// loaded file without one). Each run has one worker over the whole loaded list
// in its order, writes the shared log and progress bar, and holds the write
// guard from start to end, so the form's save and every other writer wait.
// Registers `_id3_tag_all` and `_id3_cover_all`.
class BulkTools : public QObject {
    Q_OBJECT
public:
    // `form` is the tag form, whose current file is shown anew after a run;
    // may be null.
    BulkTools(AppContext& ctx, Id3Page* form);
    ~BulkTools() override;

    void _id3_tag_all();
    void _id3_cover_all();

    // The pause between looked-up files (BULK_PAUSE_MS); a run takes the one
    // set when it starts.
    void set_pause(std::function<void(int ms)> pause) { pause_ = std::move(pause); }
    bool running() const { return running_; }

private:
    using Group = QList<QPointer<QPushButton>>;

    // Starts a run over the loaded list unless it is empty or another writer
    // runs: the write guard, `group` disabled, the progress bar, the log's
    // header and one worker; false when nothing started.
    bool launch(const QString& owner, OnlineSource source, bool tag_all, const Group& group);
    // The common end: the summary, written files read anew by every page that
    // keeps their tags, the guard released and `group` enabled while files
    // are listed.
    void end_run(const QString& summary, const QStringList& written, const Group& group);
    void _id3_tag_all_done(const QString& summary, const QStringList& written);
    void _id3_cover_all_done(const QString& summary, const QStringList& written);
    Group cover_all_group() const;

    AppContext& ctx_;
    QPointer<Id3Page> form_;
    // The form's lookup buttons as they were at a tag-all start.
    ButtonHold form_hold_;
    std::function<void(int ms)> pause_;
    bool running_ = false;
    DoorHandle door_;
};

} // namespace selvane::app
