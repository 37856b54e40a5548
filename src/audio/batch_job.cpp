#include "audio/batch_job.h"

#include "i18n/catalogue.h"

#include "core/parallel.h"

#include "i18n/catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace selvane {

namespace {

// How far past the oldest unstarted file a worker looks for one it may run
// while earlier ones wait for a shared path.
constexpr qsizetype kLookahead = 64;

// The path with links in its folders resolved (the file itself when it
// exists), so two spellings of one place compare equal.
QString resolved_path(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : dir + QLatin1Char('/') + info.fileName();
}

// When two output paths name one file: the file systems of macOS and Windows
// ignore letter case, and macOS also the composition of accented letters.
QString output_key(const QString& path)
{
    const QString resolved = resolved_path(path);
#if defined(Q_OS_MACOS)
    return resolved.normalized(QString::NormalizationForm_C).toCaseFolded();
#elif defined(Q_OS_WIN)
    return resolved.toCaseFolded();
#else
    return resolved;
#endif
}

QString path_key(const QString& path)
{
    // Lower case: on the case-insensitive file systems of macOS and Windows
    // "A.wav" and "a.wav" are one file; elsewhere this only serialises more.
    return resolved_path(path).toLower();
}

// The failure line of a file whose output an earlier file of the run wrote.
QString clash_line(const QString& file, const QString& output, const QString& writer)
{
    return _(QStringLiteral("log_line_name_clash"), {{QStringLiteral("name"), QFileInfo(file).fileName()},
                                                     {QStringLiteral("out"), QFileInfo(output).fileName()},
                                                     {QStringLiteral("src"), QDir::toNativeSeparators(writer)}});
}

struct FileSlot {
    QSet<QString> keys;
    QString output; // empty for jobs that write nothing
    QString output_key;
    QStringList pending; // lines held back until the file's turn in the log
    bool started = false;
    bool finished = false;
};

class FileJob {
public:
    FileJob(const QStringList& files, const FileOperation& process, const LogSink& log,
            const std::function<void(int)>& progress, const FileJobOptions& options)
        : files_(files), process_(process), log_(log), progress_(progress), slots_(files.size())
    {
        for (qsizetype i = 0; i < files.size(); ++i) {
            FileSlot& slot = slots_[i];
            QStringList paths = options.touched ? options.touched(files.at(i)) : QStringList{files.at(i)};
            if (options.output) {
                slot.output = options.output(files.at(i));
                slot.output_key = output_key(slot.output);
                paths << slot.output;
                // Files with one output run in list order, so the earlier
                // one has finished when the later one checks for a clash.
                slot.keys.insert(slot.output_key);
            }
            for (const QString& p : std::as_const(paths))
                slot.keys.insert(path_key(p));
        }
    }

    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            const qsizetype j = next_runnable();
            if (j < 0) {
                if (first_unstarted_ >= size())
                    return;
                ready_.wait(lock);
                continue;
            }
            slots_[j].started = true;
            const QString writer = slots_[j].output.isEmpty() ? QString() : written_.value(slots_[j].output_key);
            lock.unlock();
            const FileOutcome outcome = writer.isEmpty() ? run_one(j) : refuse_clash(j, writer);
            lock.lock();
            if (outcome == FileOutcome::Failed)
                ++failed_;
            else if (outcome == FileOutcome::Done && !slots_[j].output.isEmpty())
                written_.insert(slots_[j].output_key, files_.at(j));
            slots_[j].finished = true;
            advance_head();
            ready_.notify_all();
        }
    }

    int failed() const { return failed_; }

private:
    qsizetype size() const { return static_cast<qsizetype>(slots_.size()); }

    // The first file not started yet that shares no path with an unfinished
    // earlier file, or -1.
    qsizetype next_runnable()
    {
        while (first_unstarted_ < size() && slots_[first_unstarted_].started)
            ++first_unstarted_;
        const qsizetype end = std::min(size(), first_unstarted_ + kLookahead);
        for (qsizetype j = first_unstarted_; j < end; ++j) {
            if (slots_[j].started)
                continue;
            bool blocked = false;
            for (qsizetype i = head_; i < j && !blocked; ++i)
                blocked = !slots_[i].finished && slots_[i].keys.intersects(slots_[j].keys);
            if (!blocked)
                return j;
        }
        return -1;
    }

    LogSink sink_of(qsizetype j)
    {
        const LogSink sink = [this, j](const QString& text) { post_line(j, text); };
        sink(QStringLiteral("[%1/%2] ").arg(j + 1).arg(size()));
        return sink;
    }

    FileOutcome refuse_clash(qsizetype j, const QString& writer)
    {
        sink_of(j)(clash_line(files_.at(j), slots_[j].output, writer));
        return FileOutcome::Failed;
    }

    FileOutcome run_one(qsizetype j)
    {
        const LogSink sink = sink_of(j);
        const QString& file = files_.at(j);
        QString error;
        try {
            return process_(file, sink);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = _(QStringLiteral("log_unknown_error"));
        }
        sink(_(QStringLiteral("log_error_file"),
               {{QStringLiteral("name"), QFileInfo(file).fileName()}, {QStringLiteral("exc"), error}}));
        return FileOutcome::Failed;
    }

    void post_line(qsizetype j, const QString& text)
    {
        std::lock_guard lock(emit_mutex_);
        if (j == head_)
            log_(text);
        else
            slots_[j].pending.append(text);
    }

    // Called with mutex_ held: hands finished files to the log in list order
    // and lets the next file's lines through as they come.
    void advance_head()
    {
        std::lock_guard lock(emit_mutex_);
        while (head_ < size() && slots_[head_].finished) {
            ++head_;
            if (progress_)
                progress_(static_cast<int>(head_));
            if (head_ < size()) {
                for (const QString& line : std::as_const(slots_[head_].pending))
                    log_(line);
                slots_[head_].pending.clear();
            }
        }
    }

    const QStringList& files_;
    const FileOperation& process_;
    const LogSink& log_;
    const std::function<void(int)>& progress_;
    std::vector<FileSlot> slots_;
    QHash<QString, QString> written_; // output key -> the file whose output it is
    std::mutex mutex_;                // scheduling: started, finished, failed_, written_
    std::mutex emit_mutex_; // the log's order: head_ and the pending lines
    std::condition_variable ready_;
    qsizetype head_ = 0;
    qsizetype first_unstarted_ = 0;
    int failed_ = 0;
};

} // namespace

int default_job_workers()
{
    return default_workers();
}

int run_file_job(const QStringList& files, const FileOperation& process, const LogSink& log,
                 const std::function<void(int)>& progress, const FileJobOptions& options)
{
    FileJob job(files, process, log, progress, options);
    const int workers = static_cast<int>(
        std::min<qsizetype>(options.workers > 0 ? options.workers : default_job_workers(), files.size()));
    std::vector<std::thread> helpers;
    for (int w = 1; w < workers; ++w)
        helpers.emplace_back([&job] { job.work(); });
    job.work();
    for (std::thread& t : helpers)
        t.join();
    return job.failed();
}

QString job_footer(const QString& done, int failed)
{
    if (failed <= 0)
        return done;
    return done + _(QStringLiteral("log_errors_comma"), {{QStringLiteral("n"), failed}});
}

} // namespace selvane
