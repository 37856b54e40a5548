#pragma once
// The web services as the window's lookup and connect tests see them. The
// shared fake server of the services tests cannot be named beside the
// window's own small server, so it is reached through this door.
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace selvane::test {

struct ServiceRequest {
    QByteArray method;
    QByteArray path;
    QByteArray query;
    QByteArray authorization;
};

struct ServiceReply {
    int status = 200;
    QByteArray body;
    QByteArray content_type = "application/json";
    int delay_ms = 0; // silence before the status line
};

// A server on 127.0.0.1 answering by path; SELVANE_* variables point the
// clients at it for its lifetime.
class ServiceFake {
public:
    using Handler = std::function<ServiceReply(const ServiceRequest&)>;
    explicit ServiceFake(Handler handler);
    ~ServiceFake();

    QString url() const;
    // Sets the variable for the fake's lifetime; `value` defaults to url().
    void point(const char* variable, const QString& value = {});
    QList<ServiceRequest> requests() const;
    // While held, every answer to a path beginning with `path_prefix` (any
    // path when empty) waits until release().
    void hold(const QByteArray& path_prefix = {});
    void release();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace selvane::test
