#include "audio/tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <mutex>

namespace selvane {

namespace {

std::mutex g_ffmpeg_mutex;
QString g_ffmpeg;

#ifdef Q_OS_WIN
const QString kFfmpegName = QStringLiteral("ffmpeg.exe");
const QString kFpcalcName = QStringLiteral("fpcalc.exe");
#else
const QString kFfmpegName = QStringLiteral("ffmpeg");
const QString kFpcalcName = QStringLiteral("fpcalc");
#endif

bool is_file(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString program_dir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

// A macOS application bundle keeps its executable in Contents/MacOS.
bool running_packaged(const QString& dir)
{
    return dir.endsWith(QStringLiteral(".app/Contents/MacOS"));
}

QStringList own_candidates()
{
    const QString dir = program_dir();
    if (dir.isEmpty())
        return {};
    if (running_packaged(dir)) {
        const QDir exe(dir);
        return {QDir::cleanPath(exe.filePath(QStringLiteral("../Frameworks/") + kFfmpegName)),
                QDir::cleanPath(exe.filePath(QStringLiteral("../Resources/") + kFfmpegName)),
                exe.filePath(kFfmpegName)};
    }
    return {QDir(dir).filePath(kFfmpegName)};
}

}  // namespace

QString FFMPEG()
{
    std::lock_guard lock(g_ffmpeg_mutex);
    return g_ffmpeg;
}

void set_FFMPEG(const QString& path)
{
    std::lock_guard lock(g_ffmpeg_mutex);
    g_ffmpeg = path;
}

void init_FFMPEG()
{
    set_FFMPEG(_find_ffmpeg());
}

QString _FFMPEG_HINT()
{
#ifdef Q_OS_WIN
    return QStringLiteral("ffmpeg nicht gefunden.\n"
                          "ffmpeg.exe in den App-Ordner legen oder installieren:\n"
                          "  winget install Gyan.FFmpeg");
#else
    return QStringLiteral("ffmpeg nicht gefunden — brew install ffmpeg");
#endif
}

QString _find_ffmpeg()
{
    for (const QString& candidate : own_candidates()) {
        if (is_file(candidate))
            return candidate;
    }
    const QString on_path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (is_file(on_path))
        return on_path;
#ifdef Q_OS_WIN
    const QStringList fixed = {QStringLiteral("C:\\ffmpeg\\bin\\ffmpeg.exe"),
                               QStringLiteral("C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe"),
                               QStringLiteral("C:\\Program Files (x86)\\ffmpeg\\bin\\ffmpeg.exe")};
#else
    const QStringList fixed = {QStringLiteral("/opt/homebrew/bin/ffmpeg"), QStringLiteral("/usr/local/bin/ffmpeg")};
#endif
    for (const QString& candidate : fixed) {
        if (is_file(candidate))
            return candidate;
    }
    return {};
}

QString _find_fpcalc()
{
    const QString ffmpeg = _find_ffmpeg();
    if (!ffmpeg.isEmpty()) {
        const QString beside = QFileInfo(ffmpeg).absoluteDir().filePath(kFpcalcName);
        if (is_file(beside))
            return beside;
    }
    const QString on_path = QStandardPaths::findExecutable(kFpcalcName);
    if (is_file(on_path))
        return on_path;
#ifndef Q_OS_WIN
    for (const QString& candidate : {QStringLiteral("/opt/homebrew/bin/fpcalc"), QStringLiteral("/usr/local/bin/fpcalc")}) {
        if (is_file(candidate))
            return candidate;
    }
#endif
    return {};
}

ToolResult run_tool(const QString& program, const QStringList& args, const ToolRunOptions& options)
{
    QProcess proc;
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    proc.start(program, args, QIODevice::ReadWrite);
    if (!proc.waitForStarted(-1)) {
        throw ToolError(QStringLiteral("%1 konnte nicht gestartet werden: %2")
                            .arg(QFileInfo(program).fileName(), proc.errorString())
                            .toStdString());
    }
    if (!options.stdin_data.isEmpty())
        proc.write(options.stdin_data);
    proc.closeWriteChannel();

    if (!proc.waitForFinished(options.timeout_ms < 0 ? -1 : options.timeout_ms)) {
        if (proc.state() != QProcess::NotRunning) {
            // Kill and reap, so no zombie and no orphan outlives the call.
            proc.kill();
            proc.waitForFinished(-1);
            throw ToolError(QStringLiteral("%1: Zeitüberschreitung nach %2 s")
                                .arg(QFileInfo(program).fileName())
                                .arg(options.timeout_ms / 1000)
                                .toStdString());
        }
    }
    ToolResult result;
    result.std_out = proc.readAllStandardOutput();
    result.std_err = proc.readAllStandardError();
    if (proc.exitStatus() == QProcess::CrashExit) {
        throw ToolError(QStringLiteral("%1 ist abgestürzt").arg(QFileInfo(program).fileName()).toStdString());
    }
    result.exit_code = proc.exitCode();
    return result;
}

namespace ffmpeg_args {

QStringList probe(const QString& source)
{
    return {QStringLiteral("-i"), source};
}

QStringList decode(const QString& source, int rate, int channels)
{
    return {QStringLiteral("-i"), source, QStringLiteral("-f"), QStringLiteral("f32le"),
            QStringLiteral("-acodec"), QStringLiteral("pcm_f32le"), QStringLiteral("-ar"),
            QString::number(rate), QStringLiteral("-ac"), QString::number(channels), QStringLiteral("pipe:1")};
}

QStringList encode(int rate, int channels, const QString& bitrate, const QString& destination)
{
    return {QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ar"),
            QString::number(rate), QStringLiteral("-ac"), QString::number(channels), QStringLiteral("-i"),
            QStringLiteral("pipe:0"), QStringLiteral("-b:a"), bitrate, destination};
}

QStringList to_mp3(const QString& source, const QString& bitrate, const QString& destination)
{
    return {QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-vn"), QStringLiteral("-acodec"),
            QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), bitrate, destination};
}

QStringList to_wav(const QString& source, const QString& destination)
{
    return {QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-vn"), QStringLiteral("-acodec"),
            QStringLiteral("pcm_s16le"), destination};
}

QStringList to_flac(const QString& source, const QString& destination)
{
    return {QStringLiteral("-y"), QStringLiteral("-i"), source, QStringLiteral("-vn"), QStringLiteral("-acodec"),
            QStringLiteral("flac"), destination};
}

QStringList volume_detect(const QString& path)
{
    return {QStringLiteral("-i"), path, QStringLiteral("-af"), QStringLiteral("volumedetect"), QStringLiteral("-f"),
            QStringLiteral("null"), QStringLiteral("-")};
}

}  // namespace ffmpeg_args

QStringList fpcalc_args(const QString& path)
{
    return {QStringLiteral("-json"), path};
}

}  // namespace selvane

