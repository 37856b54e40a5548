#include "cli/cli.h"
#include "cli/interrupts.h"
#include "index/index_refresh.h"

#include <QCoreApplication>

#include <cstdio>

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
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    selvane::cli::Io io{out, err, &in};
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return selvane::cli::finish(selvane::cli::run(args, io));
}
