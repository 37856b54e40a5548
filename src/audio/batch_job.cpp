#include "audio/batch_job.h"

#include "i18n/catalogue.h"

#include <QFileInfo>

#include <exception>

namespace selvane {

int run_file_job(const QStringList& files, const FileOperation& process, const LogSink& log,
                 const std::function<void(int)>& progress)
{
    const auto n = files.size();
    int failed = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QString& file = files.at(i);
        log(QStringLiteral("[%1/%2] ").arg(i + 1).arg(n));
        bool raised = true;
        QString error;
        try {
            if (process(file) == FileOutcome::Failed)
                ++failed;
            raised = false;
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("unbekannter Fehler");
        }
        if (raised) {
            ++failed;
            log(_(QStringLiteral("log_error_file"),
                  {{QStringLiteral("name"), QFileInfo(file).fileName()}, {QStringLiteral("exc"), error}}));
        }
        if (progress)
            progress(static_cast<int>(i + 1));
    }
    return failed;
}

} // namespace selvane
