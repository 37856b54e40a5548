#include "cli/cli.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("selvane-cli"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    selvane::cli::Io io{out, err};
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return selvane::cli::run(args, io);
}
