#pragma once

#include "app/app_state.h"
#include "app/main_thread.h"
#include "audio/batch_job.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>

namespace selvane::app {

class OutputPanel;

// Runs one per-file operation over a list of files on a background worker
// for the normalisation and conversion pages, with the shared progress bar
// and log. There is no cancelling: a job ends after its last file, and the
// window does not wait for it when it closes.
class JobRunner : public QObject {
    Q_OBJECT
public:
    using Process = FileOperation;

    JobRunner(AppState& state, OutputPanel& output, QObject* parent = nullptr);
    ~JobRunner() override;

    // Main thread. `files` is the caller's own copy; `process` reports
    // through the log sink and may throw; a throw becomes the file's error
    // line and the job goes on.
    // `output` names the file that a writing job writes for each file: files
    // sharing a path are then never processed side by side, and a second file
    // for one output fails instead of replacing the first (see run_file_job).
    void _run(QStringList files, Process process, const QString& header, const QString& footer, OutputPath output = {});
    // The same with a footer made on the worker once every file is done, from
    // the number of files that failed, for summaries that count what the
    // files did (count with atomics: files run side by side).
    void _run(QStringList files, Process process, const QString& header, std::function<QString(int failed)> footer,
              OutputPath output = {});

    // A page's rule for its buttons at the end of a job; rules run in
    // registration order after `_running` is cleared.
    void add_end_rule(std::function<void()> rule) { end_rules_.push_back(std::move(rule)); }

    // Workers that have not yet returned, over every runner of the process.
    static int live_workers() { return live_workers_.load(); }

Q_SIGNALS:
    // After the footer is written and the buttons are updated.
    void finished();

private:
    void _finish(const QString& footer);

    AppState& state_;
    OutputPanel& output_;
    DoorHandle door_;
    QList<std::function<void()>> end_rules_;
    static std::atomic<int> live_workers_;
};

} // namespace selvane::app
