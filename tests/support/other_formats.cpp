#include "support/other_formats.h"

#include "support/audio_fixtures.h"
#include "tags/id3v2.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace selvane::test {

QString ffmpeg_tone(const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(name);
    const QString suffix = QFileInfo(name).suffix().toLower();
    QStringList codec;
    if (suffix == QLatin1String("ogg"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("libvorbis")};
    else if (suffix == QLatin1String("opus"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("libopus")};
    else if (suffix == QLatin1String("m4a"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("aac")};
    else if (suffix == QLatin1String("aac"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("adts")};
    else if (suffix == QLatin1String("wma"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("wmav2")};
    else if (suffix == QLatin1String("mp3"))
        codec = {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-write_xing"),
                 QStringLiteral("0"), QStringLiteral("-id3v2_version"), QStringLiteral("0")};
    ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=440:duration=1")} +
           codec + QStringList{QStringLiteral("-map_metadata"), QStringLiteral("-1"), QStringLiteral("file:") + path});
    return path;
}

bool other_program_tags(const QString& path, const QJsonObject& spec)
{
    // Debian's interpreter, where python3-mutagen is installed.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(SELVANE_TEST_SUPPORT_DIR "/other_program_tags.py"), path,
                  QString::fromUtf8(QJsonDocument(spec).toJson(QJsonDocument::Compact))});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        ADD_FAILURE() << "mutagen could not tag " << path.toStdString() << ": "
                      << python.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

QJsonObject spec_tags(const QList<QPair<QString, QStringList>>& fields)
{
    QJsonObject tags;
    for (const auto& [name, values] : fields)
        tags.insert(name, QJsonArray::fromStringList(values));
    return tags;
}

QJsonObject spec_picture(int type, const QByteArray& image, const QString& description)
{
    return {{QStringLiteral("type"), type},
            {QStringLiteral("mime"), _image_mime(image)},
            {QStringLiteral("desc"), description},
            {QStringLiteral("data"), QString::fromLatin1(image.toBase64())}};
}

QString other_program_file(const QString& dir, const QString& name, const QJsonObject& spec)
{
    const QString path = ffmpeg_tone(dir, name);
    return other_program_tags(path, spec) ? path : QString();
}

} // namespace selvane::test
