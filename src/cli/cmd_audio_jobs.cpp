// Shared by the commands over audio files.
#include "cli/audio_jobs.h"

#include "audio/params.h"
#include "editor/logic/file_list.h"
#include "i18n/catalogue.h"
#include "index/index_refresh.h"
#include "tags/tag_file.h"

#include <memory>

#include <QDir>
#include <QFileInfo>

namespace selvane::cli {

QStringList expand_sources(const QStringList& paths, FolderScan scan, Io& io, bool* skipped)
{
    QStringList files;
    QStringList undecodable;
    for (const QString& p : paths)
        files += QFileInfo(p).isDir() ? scan(p, platform_name_case(), &undecodable) : QStringList{p};
    report_skipped(undecodable, io);
    *skipped = !undecodable.isEmpty();
    return files;
}

QStringList editor_files(const QStringList& paths, Io& io, bool* missing, bool absolute)
{
    QStringList existing;
    for (const QString& p : paths) {
        if (QFileInfo::exists(p)) {
            existing << (absolute ? QFileInfo(p).absoluteFilePath() : p);
        } else {
            io.err << "selvane-cli: " << p << ": no such file or folder\n";
            *missing = true;
        }
    }
    QStringList skipped;
    const QStringList files = editor_paths(existing, &skipped);
    report_skipped(skipped, io);
    if (!skipped.isEmpty())
        *missing = true;
    return files;
}

QStringList editor_paths(const QStringList& paths, QStringList* skipped)
{
    return id3_sources(paths, skipped);
}

void report_skipped(const QStringList& skipped, Io& io)
{
    for (const QString& shown : skipped)
        io.err << "selvane-cli: " << _(QStringLiteral("cli_name_not_utf8"), {{QStringLiteral("path"), shown}});
    io.err.flush();
}

Levels level_options(const ParsedArgs& parsed)
{
    const auto read = [&](const QString& option, const QString& fallback, auto parse, const char* range) {
        const QString value = parsed.options.value(option, fallback);
        const std::optional<double> level = parse(value);
        if (!level)
            throw UsageError(QStringLiteral("invalid value for %1: '%2' (a decimal number %3, e.g. -14.0 or -14,5)")
                                 .arg(option, value, QString::fromUtf8(range)));
        return *level;
    };
    return {read(QStringLiteral("--target"), QStringLiteral("-14.0"), parse_target, "from -70 to 0"),
            read(QStringLiteral("--ceiling"), QStringLiteral("-1.0"), parse_ceiling, "from -30 to 0")};
}

QString prepare_destination(const QString& dir, Io& io)
{
    if (!QDir().mkpath(dir)) {
        io.err << "selvane-cli: cannot create the output folder '" << dir << "'\n";
        return {};
    }
    return QDir(dir).absolutePath();
}

int run_job(Io& io, const QStringList& files, const QString& header, const std::function<QString(int)>& footer,
            const CliOperation& process, const OutputPath& output)
{
    const LogSink log = [&io](const QString& text) {
        io.out << text;
        io.out.flush();
    };
    log(header);
    FileJobOptions options;
    options.output = output;
    const int failed = run_file_job(files, process, log, {}, options);
    log(footer(failed) + QLatin1Char('\n'));
    return failed > 0 ? kExitItemFailed : kExitOk;
}

ParsedArgs parse_args(const QStringList& args, const QStringList& known_options)
{
    ParsedArgs parsed;
    ArgReader reader(args);
    bool options_done = false;
    while (!reader.at_end()) {
        const QString arg = reader.take();
        if (options_done || !arg.startsWith(QStringLiteral("--"))) {
            parsed.paths << arg;
            continue;
        }
        if (arg == QStringLiteral("--")) {
            options_done = true;
            continue;
        }
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        if (!known_options.contains(name))
            throw UsageError(QStringLiteral("unknown option '%1'").arg(arg));
        parsed.options.insert(name, reader.value_of(name));
    }
    if (parsed.paths.isEmpty())
        throw UsageError(QStringLiteral("no PATH given"));
    return parsed;
}

QHash<QString, IndexedFile> indexed_files(const QStringList& files)
{
    LibraryIndex* index = thread_index();
    if (!index)
        return {};
    return refresh_index(*index, files, default_index_readers()).files;
}

TagSource indexed_tags(const QStringList& files)
{
    auto fresh = std::make_shared<const QHash<QString, IndexedFile>>(indexed_files(files));
    return [fresh](const QString& path) {
        const auto it = fresh->constFind(path);
        return it != fresh->cend() ? it->record : read_tags(path);
    };
}

QStringList ANALYSIS_OPTIONS()
{
    return {QStringLiteral("--key-notation"), QStringLiteral("--tempo-range")};
}

AnalysisPrefs analysis_options(const ParsedArgs& parsed)
{
    AnalysisPrefs prefs = analysis_prefs();
    if (parsed.options.contains(QStringLiteral("--key-notation"))) {
        const QString name = parsed.options.value(QStringLiteral("--key-notation"));
        const auto notation = key_notation_from_name(name);
        if (!notation)
            throw UsageError(QStringLiteral("unknown key notation '%1' (one of: musical, camelot, openkey)").arg(name));
        prefs.notation = *notation;
    }
    if (parsed.options.contains(QStringLiteral("--tempo-range"))) {
        const QString text = parsed.options.value(QStringLiteral("--tempo-range"));
        const auto range = tempo_range_from_text(text);
        if (!range) {
            QStringList offered;
            for (const TempoRange& r : TEMPO_RANGES)
                offered << r.text();
            throw UsageError(QStringLiteral("unknown tempo range '%1' (one of: %2)")
                                 .arg(text, offered.join(QStringLiteral(", "))));
        }
        prefs.range = *range;
    }
    return prefs;
}

} // namespace selvane::cli
