#include "audio/tools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

struct Candidate {
    QString path;
    bool from_search_path; // there, like the shell, only an executable counts
};

QList<Candidate> own_candidates(const QString& dir)
{
    if (dir.isEmpty())
        return {};
    const QDir exe(dir);
    if (running_packaged(dir)) {
        return {{QDir::cleanPath(exe.filePath(QStringLiteral("../Frameworks/") + kFfmpegName)), false},
                {QDir::cleanPath(exe.filePath(QStringLiteral("../Resources/") + kFfmpegName)), false},
                {exe.filePath(kFfmpegName), false}};
    }
    return {{exe.filePath(kFfmpegName), false}};
}

QList<Candidate> search_path_candidates(const QString& name, const QString& path_env)
{
    QList<Candidate> out;
    for (const QString& dir : path_env.split(QDir::listSeparator(), Qt::SkipEmptyParts))
        out.append({QDir(dir).filePath(name), true});
    return out;
}

QList<Candidate> fixed_ffmpeg_places()
{
#ifdef Q_OS_WIN
    return {{QStringLiteral("C:\\ffmpeg\\bin\\ffmpeg.exe"), false},
            {QStringLiteral("C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe"), false},
            {QStringLiteral("C:\\Program Files (x86)\\ffmpeg\\bin\\ffmpeg.exe"), false}};
#else
    return {{QStringLiteral("/opt/homebrew/bin/ffmpeg"), false}, {QStringLiteral("/usr/local/bin/ffmpeg"), false}};
#endif
}

QList<Candidate> ffmpeg_search(const QString& program_dir, const QString& path_env)
{
    return own_candidates(program_dir) + search_path_candidates(kFfmpegName, path_env) + fixed_ffmpeg_places();
}

QString first_existing(const QList<Candidate>& candidates)
{
    for (const Candidate& c : candidates) {
        const QFileInfo info(c.path);
        if (info.isFile() && (!c.from_search_path || info.isExecutable()))
            return c.path;
    }
    return {};
}

QString search_path_env()
{
    return qEnvironmentVariable("PATH");
}

} // namespace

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

QStringList ffmpeg_candidates(const QString& program_dir, const QString& path_env)
{
    QStringList out;
    for (const Candidate& c : ffmpeg_search(program_dir, path_env))
        out << c.path;
    return out;
}

QString _find_ffmpeg()
{
    return first_existing(ffmpeg_search(program_dir(), search_path_env()));
}

QString _find_fpcalc()
{
    QList<Candidate> candidates;
    const QString ffmpeg = _find_ffmpeg();
    if (!ffmpeg.isEmpty())
        candidates.append({QFileInfo(ffmpeg).absoluteDir().filePath(kFpcalcName), false});
    candidates += search_path_candidates(kFpcalcName, search_path_env());
#ifndef Q_OS_WIN
    candidates.append({QStringLiteral("/opt/homebrew/bin/fpcalc"), false});
    candidates.append({QStringLiteral("/usr/local/bin/fpcalc"), false});
#endif
    return first_existing(candidates);
}

ToolResult run_tool(const QString& program, const QStringList& args, const ToolRunOptions& options)
{
    const bool feed = !options.stdin_data.isEmpty();
    ToolProcess proc(program, args, ToolStreams{feed, true, true}, options.timeout_ms);
    if (feed)
        proc.write(options.stdin_data.constData(), options.stdin_data.size());
    proc.close_stdin();
    ToolResult result;
    result.exit_code = proc.wait();
    result.std_out = proc.take_stdout();
    result.std_err = proc.take_stderr();
    return result;
}

namespace ffmpeg_args {

QStringList probe(const QString& source)
{
    return {QStringLiteral("-i"), source};
}

QStringList decode(const QString& source, int rate, int channels)
{
    return {QStringLiteral("-i"),      source,
            QStringLiteral("-f"),      QStringLiteral("f32le"),
            QStringLiteral("-acodec"), QStringLiteral("pcm_f32le"),
            QStringLiteral("-ar"),     QString::number(rate),
            QStringLiteral("-ac"),     QString::number(channels),
            QStringLiteral("pipe:1")};
}

QStringList encode(int rate, int channels, const QString& bitrate, const QString& destination)
{
    return {QStringLiteral("-y"),
            QStringLiteral("-f"),
            QStringLiteral("f32le"),
            QStringLiteral("-ar"),
            QString::number(rate),
            QStringLiteral("-ac"),
            QString::number(channels),
            QStringLiteral("-i"),
            QStringLiteral("pipe:0"),
            QStringLiteral("-b:a"),
            bitrate,
            destination};
}

QStringList to_mp3(const QString& source, const QString& bitrate, const QString& destination)
{
    return {QStringLiteral("-y"),
            QStringLiteral("-i"),
            source,
            QStringLiteral("-vn"),
            QStringLiteral("-acodec"),
            QStringLiteral("libmp3lame"),
            QStringLiteral("-b:a"),
            bitrate,
            destination};
}

QStringList to_wav(const QString& source, const QString& destination)
{
    return {QStringLiteral("-y"),      QStringLiteral("-i"),        source,     QStringLiteral("-vn"),
            QStringLiteral("-acodec"), QStringLiteral("pcm_s16le"), destination};
}

QStringList to_flac(const QString& source, const QString& destination)
{
    return {QStringLiteral("-y"),      QStringLiteral("-i"),   source,     QStringLiteral("-vn"),
            QStringLiteral("-acodec"), QStringLiteral("flac"), destination};
}

QStringList volume_detect(const QString& path)
{
    return {QStringLiteral("-i"),  path,
            QStringLiteral("-af"), QStringLiteral("volumedetect"),
            QStringLiteral("-f"),  QStringLiteral("null"),
            QStringLiteral("-")};
}

} // namespace ffmpeg_args

QStringList fpcalc_args(const QString& path)
{
    return {QStringLiteral("-json"), path};
}

} // namespace selvane
