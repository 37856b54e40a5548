#include "cli/cli.h"
#include "cli/interrupts.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    selvane::cli::handle_interrupts();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("selvane-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QTextStream in(stdin);
    selvane::cli::Io io{out, err, &in};
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return selvane::cli::finish(selvane::cli::run(args, io));
}
