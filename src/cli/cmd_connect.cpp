#include "cli/cli.h"

#include "services/credentials.h"
#include "services/discogs.h"

#include <termios.h>
#include <unistd.h>

namespace selvane::cli {

namespace {

// Terminal echo switched off for as long as it lives, when standard input is
// a terminal; piped input has no echo to hide.
class NoEcho {
public:
    NoEcho()
    {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0)
            return;
        termios quiet = saved_;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~NoEcho()
    {
        if (active_)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;
    bool active() const { return active_; }

private:
    termios saved_{};
    bool active_ = false;
};

// One line of standard input after a prompt on the error stream, trimmed. A
// secret is read without echo and never repeated.
QString ask(Io& io, const QString& prompt, bool secret)
{
    if (!io.in)
        throw UsageError(QStringLiteral("connect reads from standard input, and there is none"));
    io.err << prompt;
    io.err.flush();
    QString line;
    if (secret) {
        const NoEcho quiet;
        line = io.in->readLine();
        if (quiet.active()) {
            io.err << "\n"; // the Enter the terminal did not show
            io.err.flush();
        }
    } else {
        line = io.in->readLine();
    }
    return line.trimmed();
}

int connect_discogs(Io& io)
{
    const auto [req_token, req_secret] = _discogs_get_request_token();
    io.out << "Open this address in a web browser, log in to Discogs and authorise access:\n"
           << discogs_authorize_url(req_token) << "\n";
    io.out.flush();
    const QString pin = ask(io, QStringLiteral("PIN: "), true);
    if (pin.isEmpty()) {
        io.err << "selvane-cli: connect: no PIN given; nothing saved\n";
        return kExitItemFailed;
    }
    const auto [token, secret] = _discogs_get_access_token(req_token, req_secret, pin);
    _discogs_save_token(token, secret);
    io.out << "Discogs connected.\n";
    return kExitOk;
}

int connect_spotify(Io& io)
{
    const QString id = ask(io, QStringLiteral("Client ID: "), false);
    const QString secret = ask(io, QStringLiteral("Client Secret: "), true);
    if (id.isEmpty() || secret.isEmpty()) {
        io.err << "selvane-cli: connect: both the client id and the client secret are needed; nothing saved\n";
        return kExitItemFailed;
    }
    _spotify_save_creds(id, secret);
    io.out << "Spotify connected.\n";
    return kExitOk;
}

int connect_acoustid(Io& io)
{
    const QString key = ask(io, QStringLiteral("API Key: "), true);
    // An empty answer keeps the stored key, as the key dialog does.
    if (key.isEmpty()) {
        io.err << "selvane-cli: connect: no key given; the stored key stays\n";
        return kExitItemFailed;
    }
    _acoustid_save_key(key);
    io.out << "AcoustID key saved.\n";
    return kExitOk;
}

int remove(const QString& service, Io& io)
{
    if (service == QLatin1String("discogs"))
        _discogs_save_token(QString(), QString());
    else if (service == QLatin1String("spotify"))
        _spotify_save_creds(QString(), QString());
    else if (service == QLatin1String("acoustid"))
        _acoustid_save_key(QString());
    else
        throw UsageError(QStringLiteral("unknown service '%1' (discogs, spotify or acoustid)").arg(service));
    io.out << service << " disconnected.\n";
    return kExitOk;
}

int run_connect(const QStringList& args, Io& io)
{
    if (args.size() == 2 && args.at(0) == QLatin1String("--remove"))
        return remove(args.at(1), io);
    if (args.size() != 1)
        throw UsageError(QStringLiteral("connect needs one service: discogs, spotify or acoustid"));
    const QString& service = args.at(0);
    try {
        if (service == QLatin1String("discogs"))
            return connect_discogs(io);
        if (service == QLatin1String("spotify"))
            return connect_spotify(io);
        if (service == QLatin1String("acoustid"))
            return connect_acoustid(io);
    } catch (const ServiceError& e) {
        io.err << "selvane-cli: connect: " << e.message() << "\n";
        return kExitItemFailed;
    }
    throw UsageError(QStringLiteral("unknown service '%1' (discogs, spotify or acoustid)").arg(service));
}

const Registrar reg{{
    QStringLiteral("connect"),
    QStringLiteral("connect discogs|spotify|acoustid | connect --remove SERVICE"),
    QStringLiteral("Store the credentials of an online service in the home folder, or remove them."),
    QStringLiteral(
        "discogs   prints the Discogs authorisation address; open it, log in, authorise and\n"
        "          enter the PIN shown there. The access token goes to ~/.selvane_discogs_token.json.\n"
        "spotify   asks for the client id and client secret of your own Spotify application\n"
        "          (~/.selvane_spotify.json).\n"
        "acoustid  asks for your AcoustID application key (~/.selvane_acoustid.json).\n"
        "--remove SERVICE  disconnects: deletes the Discogs token, empties the Spotify\n"
        "          credentials or the AcoustID key.\n"
        "Answers are read from standard input, one per line; the PIN, the client secret and the\n"
        "key are not echoed on a terminal and never printed. The files are readable by their\n"
        "owner alone. Exit status 1 when an answer is missing or the exchange fails."),
    run_connect,
}};

} // namespace

} // namespace selvane::cli
