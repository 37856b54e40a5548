#include "cli/cli.h"

#include "audio/analysis_prefs.h"
#include "audio/tools.h"
#include "core/app_info.h"
#include "i18n/catalogue.h"
#include "i18n/language.h"
#include "index/index_refresh.h"

#include <algorithm>

namespace selvane::cli {

namespace {

QList<Command>& registry()
{
    static QList<Command> list;
    return list;
}

void print_overview(QTextStream& s)
{
    s << "Selvane " << APP_VERSION << " - command-line front end\n\n"
      << "Usage: selvane-cli [--lang CODE] COMMAND [ARGS...]\n"
      << "       selvane-cli --help | --version\n\n"
      << "Global options (before the command):\n"
      << "  --help       show this help and exit\n"
      << "  --version    print the version and exit\n"
      << "  --lang CODE  language of headers, footers and messages (" << LANGUAGES().join(QLatin1Char(' '))
      << "); default: the stored language\n"
      << "  --no-index   read every file instead of going through the library index (also after the\n"
      << "               command); the read commands tags show, info, dupes, genres, harmonic, export\n"
      << "               and csv export use the index otherwise\n";
    if (!commands().isEmpty()) {
        s << "\nCommands:\n";
        for (const Command& c : commands())
            s << "  " << c.synopsis << "\n      " << c.summary << "\n";
        s << "\nRun 'selvane-cli COMMAND --help' for the details of one command.\n";
    }
    s << "\nExit status: 0 success, 1 when some item failed, 2 on a usage error.\n";
}

void print_command_help(QTextStream& s, const Command& c)
{
    s << "Usage: selvane-cli " << c.synopsis << "\n\n" << c.summary << "\n";
    if (!c.help.isEmpty())
        s << "\n" << c.help << (c.help.endsWith(QLatin1Char('\n')) ? "" : "\n");
}

int usage_error(Io& io, const QString& message)
{
    io.err << "selvane-cli: " << message << "\n";
    io.err.flush();
    return kExitUsage;
}

}  // namespace

Registrar::Registrar(Command command)
{
    registry().append(std::move(command));
    std::sort(registry().begin(), registry().end(),
              [](const Command& a, const Command& b) { return a.name < b.name; });
}

const QList<Command>& commands()
{
    return registry();
}

QString ArgReader::value_of(const QString& option)
{
    const QString current = args_.at(pos_ - 1);
    const qsizetype eq = current.indexOf(QLatin1Char('='));
    if (eq >= 0)
        return current.mid(eq + 1);
    if (at_end())
        throw UsageError(QStringLiteral("option %1 needs a value").arg(option));
    return take();
}

QString tsv_field(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString tsv_line(const QStringList& fields)
{
    QStringList escaped;
    for (const QString& field : fields)
        escaped << tsv_field(field);
    return escaped.join(QLatin1Char('\t'));
}

int run(const QStringList& args, Io& io)
{
    ArgReader reader(args);
    bool lang_given = false;
    while (!reader.at_end() && reader.peek().startsWith(QStringLiteral("--"))) {
        const QString opt = reader.take();
        const QString name = opt.section(QLatin1Char('='), 0, 0);
        if (name == QStringLiteral("--help") && !opt.contains(QLatin1Char('='))) {
            print_overview(io.out);
            io.out.flush();
            return kExitOk;
        }
        if (name == QStringLiteral("--version") && !opt.contains(QLatin1Char('='))) {
            io.out << APP_VERSION << "\n";
            io.out.flush();
            return kExitOk;
        }
        if (opt == QStringLiteral("--no-index")) {
            set_index_off(true);
            continue;
        }
        if (name == QStringLiteral("--lang")) {
            QString code;
            try {
                code = reader.value_of(name);
            } catch (const UsageError& e) {
                return usage_error(io, e.message());
            }
            if (!LANGUAGES().contains(code))
                return usage_error(io, QStringLiteral("unknown language '%1' (one of: %2)")
                                           .arg(code, LANGUAGES().join(QStringLiteral(", "))));
            set_current_lang(code);
            lang_given = true;
            continue;
        }
        return usage_error(io, QStringLiteral("unknown option '%1' (see selvane-cli --help)").arg(opt));
    }
    if (reader.at_end())
        return usage_error(io, QStringLiteral("no command given (see selvane-cli --help)"));

    const QString name = reader.take();
    const auto found = std::find_if(commands().begin(), commands().end(),
                                    [&](const Command& c) { return c.name == name; });
    if (found == commands().end())
        return usage_error(io, QStringLiteral("unknown command '%1' (see selvane-cli --help)").arg(name));

    QStringList rest;
    while (!reader.at_end())
        rest << reader.take();
    // Also after the command, up to a "--" that ends the options.
    for (qsizetype i = 0; i < rest.size() && rest.at(i) != QStringLiteral("--");) {
        if (rest.at(i) == QStringLiteral("--no-index")) {
            rest.removeAt(i);
            set_index_off(true);
        } else {
            ++i;
        }
    }
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
        print_command_help(io.out, *found);
        io.out.flush();
        return kExitOk;
    }

    // Start-up as the window does it: the stored language and analysis
    // choices, then ffmpeg once.
    if (!lang_given)
        load_lang();
    load_analysis_prefs();
    init_FFMPEG();

    int status = kExitOk;
    try {
        status = found->run(rest, io);
    } catch (const UsageError& e) {
        io.out.flush();
        return usage_error(io, QStringLiteral("%1: %2").arg(name, e.message()));
    }
    io.out.flush();
    io.err.flush();
    return status;
}

}  // namespace selvane::cli
