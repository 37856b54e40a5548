#include "support/services_fixtures.h"

#include "i18n/language.h"
#include "services/service_error.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>

#include <gtest/gtest.h>

namespace selvane::test {

namespace {

// Hands accepted descriptors to the caller instead of wrapping them in
// sockets of the accepting thread, so each connection can be served on a
// thread of its own.
class DescriptorServer : public QTcpServer {
public:
    std::vector<qintptr> pending;

protected:
    void incomingConnection(qintptr descriptor) override { pending.push_back(descriptor); }
};

constexpr int kPollMs = 20;

bool sleep_unless(const std::atomic<bool>& stop, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (stop)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, kPollMs)));
    }
    return !stop;
}

bool write_all(QTcpSocket& socket, const QByteArray& data)
{
    if (socket.write(data) != data.size())
        return false;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(2000))
            return false;
    }
    return socket.state() == QAbstractSocket::ConnectedState;
}

} // namespace

double steady_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<QByteArray> FakeRequest::header(const QByteArray& name) const
{
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    }
    return std::nullopt;
}

QList<QByteArray> FakeRequest::header_names() const
{
    QList<QByteArray> out;
    for (const auto& h : headers)
        out << h.first;
    return out;
}

FakeResponse FakeResponse::json(const QByteArray& body, int status, const QByteArray& reason)
{
    FakeResponse r;
    r.status = status;
    r.reason = reason;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = body;
    return r;
}

FakeResponse FakeResponse::redirect(const QByteArray& location)
{
    FakeResponse r;
    r.status = 307;
    r.reason = "Temporary Redirect";
    r.headers = {{"Location", location}};
    return r;
}

FakeHttpServer::FakeHttpServer(FakeHandler handler) : handler_(std::move(handler))
{
    std::promise<quint16> port;
    std::future<quint16> ready = port.get_future();
    acceptor_ = std::thread(&FakeHttpServer::accept_loop, this, &port);
    port_ = ready.get();
}

FakeHttpServer::~FakeHttpServer()
{
    stop_ = true;
    acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (std::thread& t : connections)
        t.join();
}

QString FakeHttpServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

void FakeHttpServer::set_handler(FakeHandler handler)
{
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

QList<FakeRequest> FakeHttpServer::requests() const
{
    // Deep copies: nothing the caller holds shares a buffer with the server's
    // threads, whose implicitly shared data would otherwise be handed across.
    const auto deep = [](const QByteArray& b) { return QByteArray(b.constData(), b.size()); };
    std::lock_guard lock(mutex_);
    QList<FakeRequest> out;
    for (const FakeRequest& r : requests_) {
        FakeRequest copy;
        copy.method = deep(r.method);
        copy.target = deep(r.target);
        copy.body = deep(r.body);
        for (const auto& [name, value] : r.headers)
            copy.headers.append({deep(name), deep(value)});
        copy.received_at = r.received_at;
        out.append(copy);
    }
    return out;
}

qsizetype FakeHttpServer::request_count() const
{
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void FakeHttpServer::accept_loop(std::promise<quint16>* port)
{
    DescriptorServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        port->set_value(0);
        return;
    }
    port->set_value(server.serverPort());
    while (!stop_) {
        server.waitForNewConnection(kPollMs);
        for (qintptr descriptor : server.pending) {
            std::lock_guard lock(mutex_);
            connections_.emplace_back(&FakeHttpServer::serve, this, descriptor);
        }
        server.pending.clear();
    }
}

void FakeHttpServer::serve(qintptr descriptor)
{
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(descriptor))
        return;
    QByteArray data;
    qsizetype head_end = -1;
    while (!stop_ && (head_end = data.indexOf("\r\n\r\n")) < 0) {
        if (socket.waitForReadyRead(kPollMs))
            data += socket.readAll();
        else if (socket.state() != QAbstractSocket::ConnectedState)
            return;
    }
    if (stop_)
        return;

    FakeRequest request;
    request.received_at = steady_seconds();
    const QList<QByteArray> lines = data.left(head_end).split('\n');
    const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
    request.method = request_line.value(0);
    request.target = request_line.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        if (line.left(colon).compare("content-length", Qt::CaseInsensitive) == 0)
            length = line.mid(colon + 1).trimmed().toLongLong();
    }
    request.body = data.mid(head_end + 4);
    while (!stop_ && request.body.size() < length) {
        if (socket.waitForReadyRead(kPollMs))
            request.body += socket.readAll();
        else if (socket.state() != QAbstractSocket::ConnectedState)
            return;
    }

    FakeHandler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.append(request);
        handler = handler_;
    }
    const FakeResponse response = handler ? handler(request) : FakeResponse::json("{}");

    if (response.delay_ms > 0 && !sleep_unless(stop_, response.delay_ms))
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    if (response.trickle_ms <= 0) {
        write_all(socket, head + response.body);
    } else if (write_all(socket, head)) {
        for (char byte : response.body) {
            if (!sleep_unless(stop_, response.trickle_ms) || !write_all(socket, QByteArray(1, byte)))
                break;
        }
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
}

ScopedEnv::ScopedEnv(const char* name, const QString& value) : name_(name)
{
    if (qEnvironmentVariableIsSet(name))
        previous_ = qgetenv(name);
    qputenv(name, value.toUtf8());
}

ScopedEnv::~ScopedEnv()
{
    if (previous_)
        qputenv(name_.constData(), *previous_);
    else
        qunsetenv(name_.constData());
}

void expect_worded_failures(const QStringList& langs, const QList<WordedFailure>& cases)
{
    struct GermanAfterwards {
        ~GermanAfterwards() { set_current_lang(QStringLiteral("de")); }
    } restore;
    for (qsizetype l = 0; l < langs.size(); ++l) {
        set_current_lang(langs[l]);
        for (const WordedFailure& c : cases) {
            const QString& expected = c.messages.at(l);
            try {
                c.fail();
                ADD_FAILURE() << "no failure for " << expected.toStdString();
            } catch (const ServiceError& e) {
                const bool started = expected.endsWith(QStringLiteral(": ")) && e.message().startsWith(expected);
                EXPECT_TRUE(e.message() == expected || started)
                    << langs[l].toStdString() << ": " << e.message().toStdString() << "\n  expected "
                    << expected.toStdString();
            }
        }
    }
}

} // namespace selvane::test
