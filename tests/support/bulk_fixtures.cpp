#include "support/bulk_fixtures.h"

#include "support/services_fixtures.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <condition_variable>
#include <mutex>

namespace selvane::test {

namespace {

// The title term of a recording query: recording:"T".
QString title_term(const QByteArray& query)
{
    const QString q = QUrlQuery(QString::fromLatin1(query)).queryItemValue(QStringLiteral("query"),
                                                                             QUrl::FullyDecoded);
    const QString start = QStringLiteral("recording:\"");
    const qsizetype from = q.indexOf(start);
    if (from < 0)
        return {};
    const qsizetype begin = from + start.size();
    return q.mid(begin, q.indexOf(QLatin1Char('"'), begin) - begin);
}

} // namespace

struct FakeMusicServices::Impl {
    mutable std::mutex m;
    std::condition_variable cv;
    bool held = false;
    QHash<QString, QJsonObject> recordings;
    QHash<QString, QPair<QByteArray, int>> covers;
    QStringList failing;
    QStringList searched;
    int cover_requests = 0;
    FakeHttpServer server;
    ScopedEnv mb;
    ScopedEnv caa;

    Impl()
        : server([this](const FakeRequest& r) { return answer(r); }),
          mb("SELVANE_MUSICBRAINZ_URL", server.url()), caa("SELVANE_COVERART_URL", server.url())
    {
    }

    FakeResponse answer(const FakeRequest& r)
    {
        std::unique_lock lock(m);
        if (r.path() == "/ws/2/recording") {
            cv.wait(lock, [this] { return !held; });
            const QString title = title_term(r.query());
            searched << title;
            if (failing.contains(title))
                return FakeResponse::json("{}", 503, "Service Unavailable");
            QJsonArray found;
            if (recordings.contains(title))
                found.append(recordings.value(title));
            return FakeResponse::json(QJsonDocument(QJsonObject{{"recordings", found}}).toJson());
        }
        ++cover_requests;
        const QString release = QString::fromUtf8(r.path()).section(QLatin1Char('/'), 2, 2);
        if (!r.path().startsWith("/release/") || !covers.contains(release))
            return FakeResponse::json("{}", 404, "Not Found");
        FakeResponse image;
        image.headers = {{"Content-Type", "image/jpeg"}};
        image.body = covers.value(release).first;
        image.delay_ms = covers.value(release).second;
        return image;
    }
};

FakeMusicServices::FakeMusicServices() : impl_(std::make_unique<Impl>()) {}

FakeMusicServices::~FakeMusicServices()
{
    release();
}

void FakeMusicServices::add_recording(const QString& title, const QString& artist, const QString& album,
                                      const QString& date, const QString& release_id)
{
    const QJsonObject release{{"id", release_id}, {"title", album}, {"date", date}};
    const QJsonObject recording{{"id", QStringLiteral("rec-") + release_id},
                                {"title", title},
                                {"artist-credit", QJsonArray{QJsonObject{{"name", artist},
                                                                         {"artist", QJsonObject{{"name", artist}}}}}},
                                {"releases", QJsonArray{release}}};
    std::lock_guard lock(impl_->m);
    impl_->recordings.insert(title, recording);
}

void FakeMusicServices::add_cover(const QString& release_id, const QByteArray& bytes, int delay_ms)
{
    std::lock_guard lock(impl_->m);
    impl_->covers.insert(release_id, {bytes, delay_ms});
}

void FakeMusicServices::fail_search(const QString& title)
{
    std::lock_guard lock(impl_->m);
    impl_->failing << title;
}

void FakeMusicServices::hold()
{
    std::lock_guard lock(impl_->m);
    impl_->held = true;
}

void FakeMusicServices::release()
{
    {
        std::lock_guard lock(impl_->m);
        impl_->held = false;
    }
    impl_->cv.notify_all();
}

int FakeMusicServices::searches() const
{
    std::lock_guard lock(impl_->m);
    return int(impl_->searched.size());
}

int FakeMusicServices::searches_for(const QString& title) const
{
    std::lock_guard lock(impl_->m);
    return int(impl_->searched.count(title));
}

int FakeMusicServices::cover_requests() const
{
    std::lock_guard lock(impl_->m);
    return impl_->cover_requests;
}

QByteArray cover_bytes(const QString& tag)
{
    return QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + tag.toUtf8();
}

} // namespace selvane::test
