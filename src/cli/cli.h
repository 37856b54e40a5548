#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <stdexcept>

namespace selvane::cli {

// Exit statuses of the command-line front end.
inline constexpr int kExitOk = 0;
inline constexpr int kExitItemFailed = 1;
inline constexpr int kExitUsage = 2;

// A wrong option or argument; the dispatcher prints the message on one line
// and exits with kExitUsage.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

struct Io {
    QTextStream& out;
    QTextStream& err;
    // Standard input, for the commands that ask (a confirmation, a PIN);
    // null where there is none to read.
    QTextStream* in = nullptr;
};

struct Command {
    QString name;
    QString synopsis;  // one line for the overview, e.g. "analyse [--target LUFS] PATH..."
    QString summary;   // what it does, one line
    QString help;      // further lines for `selvane-cli COMMAND --help`
    std::function<int(const QStringList& args, Io& io)> run;
};

// Registration from each command's own file: `static const Registrar reg{{...}};`
struct Registrar {
    explicit Registrar(Command command);
};

const QList<Command>& commands();

// Runs the front end on the arguments after the program name; returns the
// exit status. Global options (--help, --version, --lang CODE) come before the
// subcommand.
int run(const QStringList& args, Io& io);

// One field of a tab-separated output line: a tab, carriage return or line
// break inside a name (file names may hold them) would break the line, so
// they are written as \t, \r and \n, and a backslash as \\.
QString tsv_field(const QString& text);
// Fields joined into one such line (without its line break).
QString tsv_line(const QStringList& fields);

// Small parsing aids shared by the commands.
class ArgReader {
public:
    explicit ArgReader(QStringList args) : args_(std::move(args)) {}
    bool at_end() const { return pos_ >= args_.size(); }
    const QString& peek() const { return args_.at(pos_); }
    QString take() { return args_.at(pos_++); }
    // The value of an option, from "--name VALUE" or "--name=VALUE".
    QString value_of(const QString& option);

private:
    QStringList args_;
    qsizetype pos_ = 0;
};

}  // namespace selvane::cli
