#include "player_files.h"

#include "support/mutagen_view.h"
#include "support/tags_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QJsonArray>

namespace selvane::test {

namespace {

quint32 be32(const QByteArray& data, qsizetype at)
{
    quint32 n = 0;
    for (int i = 0; i < 4; ++i)
        n = n << 8 | quint8(data.at(at + i));
    return n;
}

quint32 syncsafe(const QByteArray& data, qsizetype at)
{
    quint32 n = 0;
    for (int i = 0; i < 4; ++i)
        n = n << 7 | (quint8(data.at(at + i)) & 0x7F);
    return n;
}

// The tag at the start of an MP3 file or in a WAV file's "id3 " chunk.
QByteArray tag_of(const QByteArray& file)
{
    if (file.startsWith("ID3"))
        return file;
    for (qsizetype pos = 12; pos + 8 <= file.size();) {
        const quint32 size = quint8(file.at(pos + 4)) | quint8(file.at(pos + 5)) << 8 | quint8(file.at(pos + 6)) << 16 |
                             quint32(quint8(file.at(pos + 7))) << 24;
        if (file.mid(pos, 4).toLower() == "id3 ")
            return file.mid(pos + 8, size);
        pos += 8 + size + (size & 1);
    }
    return {};
}

} // namespace

QString copy_player_fixture(const QString& fixture, const QString& name)
{
    const QString path = QDir(make_temp_dir()).filePath(name);
    write_file(path, read_file(QStringLiteral(SELVANE_TEST_DATA_DIR "/") + fixture));
    return path;
}

QList<RawFrame> RawTag::with_id(const char* id) const
{
    QList<RawFrame> out;
    for (const RawFrame& f : frames) {
        if (f.id == id)
            out << f;
    }
    return out;
}

RawTag raw_tag(const QString& path)
{
    const QByteArray tag = tag_of(read_file(path));
    RawTag out;
    if (tag.size() < 10 || !tag.startsWith("ID3"))
        return out;
    out.major = tag.at(3);
    const qsizetype end = std::min<qsizetype>(tag.size(), 10 + syncsafe(tag, 6));
    for (qsizetype pos = 10; pos + 10 <= end && tag.at(pos) != '\0';) {
        const quint32 size = out.major == 4 ? syncsafe(tag, pos + 4) : be32(tag, pos + 4);
        out.frames << RawFrame{tag.mid(pos, 4), tag.mid(pos, 10), tag.mid(pos + 10, size)};
        pos += 10 + size;
    }
    return out;
}

QList<QJsonObject> mutagen_frames(const QJsonObject& view, const QString& id)
{
    QList<QJsonObject> out;
    for (const QJsonValue& frame : view.value(QStringLiteral("frames")).toArray()) {
        if (frame.toObject().value(QStringLiteral("id")).toString() == id)
            out << frame.toObject();
    }
    return out;
}

QList<SeenRating> taglib_ratings(const QString& path)
{
    QList<SeenRating> out;
    for (const TagLibFrame& f : taglib_frames(path).frames) {
        if (f.id != "POPM")
            continue;
        // "email / rating / counter"
        const QStringList parts = f.content.split(QStringLiteral(" / "));
        out << SeenRating{parts.value(0), parts.value(1).toInt(), parts.value(2).toLongLong()};
    }
    return out;
}

QList<SeenRating> mutagen_ratings(const QJsonObject& view)
{
    QList<SeenRating> out;
    for (const QJsonObject& f : mutagen_frames(view, QStringLiteral("POPM"))) {
        // mutagen leaves out a counter the frame does not hold.
        out << SeenRating{f.value(QStringLiteral("email")).toString(), f.value(QStringLiteral("rating")).toInt(),
                          f.contains(QStringLiteral("count")) ? qint64(f.value(QStringLiteral("count")).toDouble())
                                                              : 0};
    }
    return out;
}

} // namespace selvane::test
