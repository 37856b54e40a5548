#include "cli/cli.h"
#include "cli/interrupts.h"
#include "core/region_journal.h"
#include "index/index_refresh.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char** argv)
{
#ifdef __GLIBC__
    // A command that saves thousands of tags allocates and frees a cover's
    // worth of memory per file. Returned to the system each time, that costs
    // more than the save itself (heap shrinks and page faults); kept, it is
    // reused. A command line lives for one job, so holding on is harmless.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
#endif
    selvane::cli::handle_interrupts();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("selvane-cli"));
    selvane::keep_index_after_saves();
    // A save of an earlier run that was cut short is settled when the file is
    // next opened, on whichever thread opens it; what was done to the file is
    // said at once.
    selvane::set_recovery_report([](const QString& path, selvane::Recovery recovery) {
        static std::mutex mutex;
        const QByteArray line = (selvane::recovery_text(path, recovery) + QLatin1Char('\n')).toLocal8Bit();
        std::lock_guard lock(mutex);
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
    });
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    selvane::cli::Io io{out, err, &in};
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return selvane::cli::finish(selvane::cli::run(args, io));
}
