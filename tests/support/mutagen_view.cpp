#include "support/mutagen_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

namespace selvane::test {

namespace {

QStringList texts(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        out << v.toString();
    return out;
}

}  // namespace

std::optional<QJsonObject> mutagen_view(const QString& path)
{
    // Debian's interpreter, where python3-mutagen is installed, whatever
    // else PATH offers.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(SELVANE_TEST_SUPPORT_DIR "/mutagen_view.py"), path});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        ADD_FAILURE() << "mutagen could not read " << path.toStdString() << ": "
                      << python.readAllStandardError().toStdString();
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(python.readAllStandardOutput(), &error);
    if (!doc.isObject()) {
        ADD_FAILURE() << "mutagen's view of " << path.toStdString() << " is not JSON: " << error.errorString().toStdString();
        return std::nullopt;
    }
    return doc.object();
}

QStringList mutagen_frame_text(const QJsonObject& view, const QString& id, const QString& desc)
{
    for (const QJsonValue& frame : view.value(QStringLiteral("frames")).toArray()) {
        const QJsonObject f = frame.toObject();
        if (f.value(QStringLiteral("id")).toString() != id)
            continue;
        if (!desc.isNull() && f.value(QStringLiteral("desc")).toString() != desc)
            continue;
        return texts(f.value(QStringLiteral("text")));
    }
    return {};
}

QStringList mutagen_easy(const QJsonObject& view, const QString& key)
{
    return texts(view.value(QStringLiteral("easy")).toObject().value(key));
}

bool run_mutagen(const QString& program, const QStringList& args)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), program} + args);
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        ADD_FAILURE() << "python3 with mutagen failed: " << python.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

}  // namespace selvane::test
