#include "audio/tools.h"

#include "core/process_value.h"
#include "i18n/catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace selvane {

namespace {

ProcessValue<QString> g_ffmpeg;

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
    return g_ffmpeg.get();
}

void set_FFMPEG(const QString& path)
{
    g_ffmpeg.set(path);
}

void init_FFMPEG()
{
    set_FFMPEG(_find_ffmpeg());
}

QString _FFMPEG_HINT()
{
#ifdef Q_OS_WIN
    return _(QStringLiteral("log_ffmpeg_hint_windows"), {{QStringLiteral("cmd"), QStringLiteral("  winget install Gyan.FFmpeg")}});
#elif defined(Q_OS_MACOS)
    return _(QStringLiteral("log_ffmpeg_not_found")) + QStringLiteral(" — brew install ffmpeg");
#else
    return _(QStringLiteral("log_ffmpeg_not_found")) + QStringLiteral(" — sudo apt install ffmpeg");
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

QString file_arg(const QString& path)
{
    return QStringLiteral("file:") + QFileInfo(path).absoluteFilePath();
}

// ffmpeg writes no tags of its own: the program puts the source's there
// afterwards (carry_tags_to_copy), and a second ID3 tag, or a LIST chunk
// naming the encoder, would stand beside them.
QStringList no_tags(const QString& destination)
{
    QStringList args{QStringLiteral("-map_metadata"), QStringLiteral("-1"), QStringLiteral("-map_chapters"),
                     QStringLiteral("-1")};
    const QString suffix = QFileInfo(destination).suffix().toLower();
    if (suffix == QLatin1String("mp3"))
        args << QStringLiteral("-id3v2_version") << QStringLiteral("0");
    else if (suffix == QLatin1String("wav"))
        args << QStringLiteral("-fflags") << QStringLiteral("+bitexact");
    return args;
}

QStringList probe(const QString& source)
{
    return {QStringLiteral("-i"), file_arg(source)};
}

QStringList decode(const QString& source, int rate, int channels)
{
    return {QStringLiteral("-i"),      file_arg(source),
            QStringLiteral("-f"),      QStringLiteral("f32le"),
            QStringLiteral("-acodec"), QStringLiteral("pcm_f32le"),
            QStringLiteral("-ar"),     QString::number(rate),
            QStringLiteral("-ac"),     QString::number(channels),
            QStringLiteral("pipe:1")};
}

QStringList encode(int rate, int channels, const QString& bitrate, const QString& destination)
{
    return QStringList{QStringLiteral("-y"),
            QStringLiteral("-f"),
            QStringLiteral("f32le"),
            QStringLiteral("-ar"),
            QString::number(rate),
            QStringLiteral("-ac"),
            QString::number(channels),
            QStringLiteral("-i"),
            QStringLiteral("pipe:0"),
            QStringLiteral("-b:a"),
            bitrate}
           + no_tags(destination) + QStringList{file_arg(destination)};
}

QStringList to_mp3(const QString& source, const QString& bitrate, const QString& destination)
{
    return QStringList{QStringLiteral("-y"),
            QStringLiteral("-i"),
            file_arg(source),
            QStringLiteral("-vn"),
            QStringLiteral("-acodec"),
            QStringLiteral("libmp3lame"),
            QStringLiteral("-b:a"),
            bitrate}
           + no_tags(destination) + QStringList{file_arg(destination)};
}

QStringList to_wav(const QString& source, const QString& destination)
{
    return QStringList{QStringLiteral("-y"),      QStringLiteral("-i"),        file_arg(source), QStringLiteral("-vn"),
                       QStringLiteral("-acodec"), QStringLiteral("pcm_s16le")}
           + no_tags(destination) + QStringList{file_arg(destination)};
}

QStringList to_flac(const QString& source, const QString& destination)
{
    return QStringList{QStringLiteral("-y"),      QStringLiteral("-i"),   file_arg(source), QStringLiteral("-vn"),
                       QStringLiteral("-acodec"), QStringLiteral("flac")}
           + no_tags(destination) + QStringList{file_arg(destination)};
}

QStringList scan(const QString& path)
{
    return {QStringLiteral("-i"), file_arg(path),       QStringLiteral("-map"), QStringLiteral("0:a:0"),
            QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),   QStringLiteral("null"),
            QStringLiteral("-")};
}

} // namespace ffmpeg_args

QStringList fpcalc_args(const QString& path)
{
    // fpcalc opens files through the same library as ffmpeg: an absolute
    // path keeps a colon in the name from reading as a protocol.
    return {QStringLiteral("-json"), QFileInfo(path).absoluteFilePath()};
}

namespace {

// Longest line kept while it is still arriving; progress and error lines are
// far shorter, and a longer one cannot be a line this reader looks for.
constexpr qsizetype kMaxLine = 4096;

// The openings of ffmpeg's lines about a failed write of its output.
const char* const kWriteErrors[] = {
    "av_interleaved_write_frame()", "Error writing trailer", "Error closing file",
    "Error muxing",                 "Error submitting a packet to the muxer", "Error writing output",
};

} // namespace

void FfmpegReport::feed(const QByteArray& bytes)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        partial_ += bytes.mid(from, std::min(i - from, std::max<qsizetype>(0, kMaxLine - partial_.size())));
        take_line(partial_);
        partial_.clear();
        from = i + 1;
    }
    const qsizetype rest = bytes.size() - from;
    partial_ += bytes.mid(from, std::min(rest, std::max<qsizetype>(0, kMaxLine - partial_.size())));
}

void FfmpegReport::finish()
{
    if (!partial_.isEmpty())
        take_line(partial_);
    partial_.clear();
}

void FfmpegReport::take_line(const QByteArray& raw)
{
    static const QRegularExpression time(QStringLiteral(R"(time=\s*(\d+):(\d{2}):(\d{2}(?:\.\d+)?))"));
    // Diagnostics of a part of ffmpeg begin with "[name @ 0x…] ".
    static const QRegularExpression prefix(QStringLiteral(R"(^\[[^\]]* @ [^\]]*\] )"));
    const QString line = QString::fromLocal8Bit(raw);
    // Progress lines only: a tag echoed in the stream facts may hold "time=".
    const bool progress = line.startsWith(QStringLiteral("size=")) || line.startsWith(QStringLiteral("frame="));
    if (const auto m = time.match(line); progress && m.hasMatch()) {
        last_time_ = m.captured(1).toDouble() * 3600 + m.captured(2).toDouble() * 60 + m.captured(3).toDouble();
        return;
    }
    if (!write_error_.isEmpty())
        return;
    // Indented lines echo metadata and stream facts, which may hold any text.
    const QString text = QString(line).remove(prefix);
    if (text.isEmpty() || text.front().isSpace())
        return;
    for (const char* opening : kWriteErrors) {
        if (!text.startsWith(QLatin1String(opening)))
            continue;
        const qsizetype colon = text.lastIndexOf(QStringLiteral(": "));
        write_error_ = (colon >= 0 ? text.mid(colon + 2) : text).trimmed();
        if (write_error_.isEmpty())
            write_error_ = text.trimmed();
        return;
    }
}

std::optional<QString> ffmpeg_output_fault(int exit_code, const FfmpegReport& report, const QString& ffmpeg,
                                           const QString& path, double expected_seconds)
{
    const QString dash = QString::fromUtf8(" — ");
    if (report.write_failed())
        return dash + _(QStringLiteral("log_write_error")) + QStringLiteral(": ") + report.write_error();
    if (exit_code != 0)
        return QString();
    const ToolResult scan = run_tool(ffmpeg, ffmpeg_args::scan(path));
    FfmpegReport read_back;
    read_back.feed(scan.std_err);
    read_back.finish();
    if (scan.exit_code != 0 || read_back.last_time() < 0)
        return dash + _(QStringLiteral("log_output_unreadable"));
    // The scan's time is where the last packet starts: one packet (up to
    // about a second in some codecs) plus a little rounding may be missing.
    const double allowed = 1.0 + 0.01 * expected_seconds;
    if (expected_seconds >= 0 && read_back.last_time() + allowed < expected_seconds)
        return dash + _(QStringLiteral("log_output_incomplete"),
                         {{QStringLiteral("done"), QString::number(read_back.last_time(), 'f', 1)},
                          {QStringLiteral("total"), QString::number(expected_seconds, 'f', 1)}});
    return std::nullopt;
}

} // namespace selvane
