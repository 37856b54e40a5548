#pragma once
// Fake MusicBrainz and Cover Art Archive for the online batches: one local
// server that knows a few recordings and covers, with the clients pointed at
// it for the object's life.
#include <QByteArray>
#include <QString>

#include <memory>

namespace selvane::test {

class FakeMusicServices {
public:
    FakeMusicServices();
    ~FakeMusicServices();
    FakeMusicServices(const FakeMusicServices&) = delete;
    FakeMusicServices& operator=(const FakeMusicServices&) = delete;

    // A search whose title term is `title` finds this recording on this
    // release; any other title finds nothing.
    void add_recording(const QString& title, const QString& artist, const QString& album, const QString& date,
                       const QString& release_id);
    // The release's front cover, sent after `delay_ms` of silence; releases
    // without one answer 404.
    void add_cover(const QString& release_id, const QByteArray& bytes, int delay_ms = 0);
    // A search for this title answers 503.
    void fail_search(const QString& title);
    // Searches wait until release(): a batch stays running for as long as a
    // test looks at it.
    void hold();
    void release();

    int searches() const;
    int searches_for(const QString& title) const;
    int cover_requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Small bytes that start like a JPEG file, different for each `tag`.
QByteArray cover_bytes(const QString& tag);

} // namespace selvane::test
