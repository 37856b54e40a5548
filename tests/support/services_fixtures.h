#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace selvane::test {

// One request as the fake server received it.
struct FakeRequest {
    QByteArray method;
    QByteArray target; // path and query exactly as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    double received_at = 0.0; // steady-clock seconds when the head was complete

    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
    QByteArray query() const { return target.indexOf('?') < 0 ? QByteArray() : target.mid(target.indexOf('?') + 1); }
    // The value of a header by case-insensitive name; none when absent.
    std::optional<QByteArray> header(const QByteArray& name) const;
    QList<QByteArray> header_names() const;
};

struct FakeResponse {
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delay_ms = 0;   // silence before the status line
    int trickle_ms = 0; // > 0: the body goes out one byte per interval

    static FakeResponse json(const QByteArray& body, int status = 200, const QByteArray& reason = "OK");
    static FakeResponse redirect(const QByteArray& location);
};

using FakeHandler = std::function<FakeResponse(const FakeRequest&)>;

// A small HTTP/1.1 server on 127.0.0.1 with a free port, running on threads
// of its own inside the test process; each connection gets one response and
// is closed. It records every request.
class FakeHttpServer {
public:
    explicit FakeHttpServer(FakeHandler handler = {});
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    QString url() const; // http://127.0.0.1:PORT
    void set_handler(FakeHandler handler);
    QList<FakeRequest> requests() const;
    qsizetype request_count() const;

private:
    void accept_loop(std::promise<quint16>* port);
    void serve(qintptr descriptor);

    mutable std::mutex mutex_;
    FakeHandler handler_;
    QList<FakeRequest> requests_;
    std::vector<std::thread> connections_;
    std::atomic<bool> stop_{false};
    quint16 port_ = 0;
    std::thread acceptor_;
};

// Sets an environment variable for a scope and restores the earlier state.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray name_;
    std::optional<QByteArray> previous_;
};

// Seconds on the steady clock, the same base the service clients use.
double steady_seconds();

// A call that must fail with a ServiceError, and its message in each language
// tried, in their order. A message given as ending in ": " is the start of
// one that goes on with the system's own reason.
struct WordedFailure {
    std::function<void()> fail;
    QStringList messages;
};

// Makes every call in each of `langs` and checks its message; the language is
// German again afterwards.
void expect_worded_failures(const QStringList& langs, const QList<WordedFailure>& cases);

} // namespace selvane::test
