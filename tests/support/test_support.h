#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace selvane::test {

// The temporary home folder of this test process (HOME points here).
QString home_dir();

// A fresh empty folder below the test process's temporary area.
QString make_temp_dir(const QString& name = QStringLiteral("t"));

QByteArray read_file(const QString& path);
void write_file(const QString& path, const QByteArray& data);

// Another program, which takes no lock, writes `bytes` into the file at
// `offset` in place (`dd conv=notrunc`: same inode, same size where it stays
// inside) and puts the modification time back, as taggers may. Throws when
// the tools fail.
void other_program_writes(const QString& path, qint64 offset, const QByteArray& bytes);

struct CliRun {
    int exit_code = -1;
    QString out;
    QString err;
};

// Runs the real selvane-cli binary with the given arguments and environment
// additions ("NAME=value"), with this process's temporary home.
CliRun run_cli(const QStringList& args, const QStringList& extra_env = {}, int timeout_ms = 120000);
// The same with `input` on standard input, which is then closed.
CliRun run_cli_with_input(const QStringList& args, const QByteArray& input, const QStringList& extra_env = {},
                          int timeout_ms = 120000);

}  // namespace selvane::test

#include <ostream>

// Readable failure messages for Qt strings in GoogleTest.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE
