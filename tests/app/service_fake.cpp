#include "service_fake.h"

#include "support/services_fixtures.h"

#include <condition_variable>
#include <list>
#include <mutex>

namespace selvane::test {

struct ServiceFake::Impl {
    std::mutex mutex;
    std::condition_variable cv;
    bool held = false;
    QByteArray held_prefix;
    Handler handler;
    std::list<ScopedEnv> env;
    FakeHttpServer server;

    explicit Impl(Handler h) : handler(std::move(h)), server([this](const FakeRequest& r) { return answer(r); }) {}

    FakeResponse answer(const FakeRequest& r)
    {
        {
            std::unique_lock lock(mutex);
            cv.wait(lock, [this, &r] { return !held || !r.path().startsWith(held_prefix); });
        }
        const ServiceReply reply =
            handler({r.method, r.path(), r.query(), r.header("Authorization").value_or(QByteArray())});
        FakeResponse out;
        out.status = reply.status;
        out.reason = reply.status < 300 ? "OK" : "Failed";
        out.headers = {{"Content-Type", reply.content_type}};
        out.body = reply.body;
        out.delay_ms = reply.delay_ms;
        return out;
    }
};

ServiceFake::ServiceFake(Handler handler) : impl_(std::make_unique<Impl>(std::move(handler))) {}

ServiceFake::~ServiceFake()
{
    release();
}

QString ServiceFake::url() const
{
    return impl_->server.url();
}

void ServiceFake::point(const char* variable, const QString& value)
{
    impl_->env.emplace_back(variable, value.isNull() ? url() : value);
}

QList<ServiceRequest> ServiceFake::requests() const
{
    QList<ServiceRequest> out;
    for (const FakeRequest& r : impl_->server.requests())
        out.append({r.method, r.path(), r.query(), r.header("Authorization").value_or(QByteArray())});
    return out;
}

void ServiceFake::hold(const QByteArray& path_prefix)
{
    std::lock_guard lock(impl_->mutex);
    impl_->held = true;
    impl_->held_prefix = path_prefix;
}

void ServiceFake::release()
{
    {
        std::lock_guard lock(impl_->mutex);
        impl_->held = false;
    }
    impl_->cv.notify_all();
}

} // namespace selvane::test
