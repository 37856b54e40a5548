/*
 * Carries a file job from the main thread to a detached worker and back. _run() disables the
 * buttons and starts the thread, the worker sends progress and the footer through the door, and
 * _finish() closes the job on the main thread. The shared _running flag stays set in between.
 */
#include "app/job_runner.h"

#include "app/output_panel.h"
#include <thread>

namespace selvane::app {

std::atomic<int> JobRunner::live_workers_{0};

JobRunner::JobRunner(AppState& state, OutputPanel& output, QObject* parent)
    : QObject(parent), state_(state), output_(output), door_(std::make_shared<MainThreadDoor>(this))
{
}

JobRunner::~JobRunner()
{
    // From here on a worker still running posts into nothing; calls already queued are dropped by
    // Qt together with the receiver.
    door_->revoke();
}

void JobRunner::_run(QStringList files, Process process, const QString& header, const QString& footer,
                     OutputPath output)
{
    _run(std::move(files), std::move(process), header, std::function<QString(int)>([footer](int) { return footer; }),
         std::move(output));
}

void JobRunner::_run(QStringList files, Process process, const QString& header, std::function<QString(int)> footer,
                     OutputPath output)
{
    state_._running = true;
    for (const QPointer<QPushButton>& b : state_._all_src_btns)
        if (b)
            b->setEnabled(false);
    for (QPushButton* b : {state_._norm_btn.data(), state_._analyse_btn.data(), state_._conv_btn.data()})
        if (b)
            b->setEnabled(false);
    output_.set_progress(0, static_cast<int>(files.size()));
    output_._log_clear();
    output_.append_now(header);

    const auto log = output_.log_sink();
    // Counted before the thread starts, so the count cannot read zero while a worker is about to
    // run.
    ++live_workers_;
    std::thread([files = std::move(files), process = std::move(process), output = std::move(output), log, door = door_,
                 footer = std::move(footer), this] {
        const int n = static_cast<int>(files.size());
        FileJobOptions options;
        options.output = output;
        // `this` is touched only on the main thread, and only while the door
        // is open, which it is for as long as the runner lives.
        const int failed = run_file_job(
            files, process, log,
            [&door, this, n](int i) { door->post([this, i, n] { output_.set_progress(i, n); }); }, options);
        door->post([this, text = footer(failed)] { _finish(text); });
        --live_workers_;
    }).detach();
}

void JobRunner::_finish(const QString& footer)
{
    // Posted after the worker's last line, so appending at once keeps the order.
    output_.append_now(footer);
    state_._running = false;
    // _run() only disables the buttons, so enabling them again is up to these rules.
    for (const auto& rule : end_rules_)
        rule();
    Q_EMIT finished();
}

} // namespace selvane::app
