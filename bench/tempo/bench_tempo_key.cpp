// Tempo and key of twenty synthetic four-minute 44.1 kHz stereo tracks (half
// WAV, half MP3) by selvane-cli against `aubio tempo` on the same files, each
// file analysed by one process of each tool, interleaved in one run.
//
//   bench_tempo_key [--files N] [--seconds S] [--dir DIR] [--aubio PROGRAM] [--cli PROGRAM]
//                   [--tempo-range LOW-HIGH] [--tempos BPM,BPM,...]
//
// --cli runs another build's selvane-cli (for example a copy of an earlier
// one) on the same files; the in-process figures are always this build's.
// --tempo-range hands one of the offered ranges to selvane-cli and to the
// in-process calls (the default is the default range, whatever is stored).
// --tempos renders one track at each tempo given instead of the twenty from
// 84 to 174 BPM (for example the ranges' bounds: 70,80,88,100,140,160,175,200;
// give such a set its own --dir).
//
// Prints a Markdown report: per file the true tempo and key, both tools'
// answers, wall time and peak resident memory of each process, then totals and
// tempo accuracy (right within 0.5 BPM, octave errors, other misses), and for
// Selvane also against the true tempo brought into the range (a 164 BPM track
// is 82 in 80-160, an 84 BPM one 168 in 100-200).
#include "audio/tempo_key.h"
#include "audio/tools.h"
#include "bench_tempo_music.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <vector>

using namespace selvane;

namespace {

struct ChildRun {
    double seconds = 0.0;
    double cpu_seconds = 0.0; // user + system
    long max_rss_kib = 0;
    int exit_code = -1;
    QByteArray out;
};

// Runs a program with its output in a file, measuring wall time and the peak
// resident set of that child alone.
ChildRun run_measured(const QString& program, const QStringList& args, const QString& out_path)
{
    std::vector<QByteArray> storage;
    storage.push_back(QFile::encodeName(program));
    for (const QString& a : args)
        storage.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    const QByteArray out_name = QFile::encodeName(out_path);

    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(out_name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(fd, 1);
        dup2(null_fd, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.max_rss_kib = usage.ru_maxrss;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    QFile f(out_path);
    if (f.open(QIODevice::ReadOnly))
        run.out = f.readAll();
    return run;
}

// `aubio tempo` prints its overall estimate as "NNN.NN bpm".
double aubio_bpm(const QByteArray& out)
{
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 2 && words[1] == "bpm")
            return words[0].toDouble();
    }
    return 0.0;
}

struct TempoTally {
    int right = 0;  // within 0.5 BPM of the truth
    int octave = 0; // within 1 BPM of half or twice the truth
    int other = 0;

    void count(double estimate, double truth)
    {
        if (std::abs(estimate - truth) <= 0.5)
            ++right;
        // Half of an odd tempo is a half-integer that a whole-number answer
        // can only approach to 0.5, hence the wider tolerance here.
        else if (std::abs(estimate - truth / 2.0) <= 1.0 || std::abs(estimate - truth * 2.0) <= 1.0)
            ++octave;
        else
            ++other;
    }
    QString text(std::size_t files) const
    {
        return QStringLiteral("%1/%2 right, %3 octave errors, %4 other misses")
            .arg(right)
            .arg(files)
            .arg(octave)
            .arg(other);
    }
};

QString key_name(int root, bool minor)
{
    return QString::fromLatin1(_KEY_NAMES[std::size_t(root)].data()) + (minor ? QStringLiteral("m") : QString());
}

bool write_wav(const QString& path, const std::vector<float>& frames, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t n = sf_count_t(frames.size() / 2);
    const bool ok = sf_writef_float(f, frames.data(), n) == n;
    sf_close(f);
    return ok;
}

void warm_cache(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        while (!f.read(1 << 20).isEmpty()) {
        }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int files = 20;
    double seconds = 240.0;
    QString dir = QDir::tempPath() + QStringLiteral("/selvane-bench-tempo");
    QString aubio = QStringLiteral("aubio");
    QString cli = QStringLiteral(SELVANE_CLI_PATH);
    TempoRange range;
    QList<int> tempos;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("--files"))
            files = args[i + 1].toInt();
        else if (args[i] == QStringLiteral("--seconds"))
            seconds = args[i + 1].toDouble();
        else if (args[i] == QStringLiteral("--dir"))
            dir = args[i + 1];
        else if (args[i] == QStringLiteral("--aubio"))
            aubio = args[i + 1];
        else if (args[i] == QStringLiteral("--cli"))
            cli = args[i + 1];
        else if (args[i] == QStringLiteral("--tempos")) {
            for (const QString& t : args[i + 1].split(QLatin1Char(',')))
                tempos << t.trimmed().toInt();
            files = int(tempos.size());
        } else if (args[i] == QStringLiteral("--tempo-range")) {
            const auto chosen = tempo_range_from_text(args[i + 1]);
            if (!chosen) {
                QTextStream(stderr) << "unknown tempo range " << args[i + 1] << "\n";
                return 2;
            }
            range = *chosen;
        }
    }
    QDir().mkpath(dir);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString ffmpeg = _find_ffmpeg();

    struct Item {
        QString path;
        bench::Song song;
    };
    std::vector<Item> items;
    for (int i = 0; i < files; ++i) {
        bench::Song song;
        song.bpm = tempos.isEmpty() ? 84 + (i * 37) % 91 : tempos[i % tempos.size()]; // 84 .. 174 by default
        song.root = (i * 7) % 12;
        song.minor = i % 4 >= 2;
        song.seconds = seconds;
        const bool mp3 = i % 2 == 1;
        const QString stem =
            dir + QStringLiteral("/track%1_%2bpm_%3")
                      .arg(i, 2, 10, QLatin1Char('0'))
                      .arg(song.bpm)
                      .arg(key_name(song.root, song.minor).replace(QLatin1Char('#'), QLatin1Char('s')));
        const QString path = stem + (mp3 ? QStringLiteral(".mp3") : QStringLiteral(".wav"));
        if (!QFileInfo::exists(path)) {
            err << "making " << path << "\n";
            err.flush();
            const QString wav = mp3 ? stem + QStringLiteral(".tmp.wav") : path;
            if (!write_wav(wav, bench::render_song(song), song.rate))
                return 1;
            if (mp3) {
                if (ffmpeg.isEmpty())
                    return 1;
                const ToolResult r =
                    run_tool(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                      QStringLiteral("-i"), wav, QStringLiteral("-b:a"), QStringLiteral("192k"), path});
                QFile::remove(wav);
                if (r.exit_code != 0)
                    return 1;
            }
        }
        items.push_back({path, song});
    }

    const QString scratch = dir + QStringLiteral("/out.txt");
    double selvane_total = 0.0, aubio_total = 0.0, selvane_cpu = 0.0, aubio_cpu = 0.0, inproc_both_total = 0.0,
           inproc_apart_total = 0.0;
    long selvane_rss = 0, aubio_rss = 0;
    TempoTally selvane_tempo, aubio_tempo, selvane_in_range;
    int selvane_key_hits = 0;
    out << "| file | true | selvane | wall s | CPU s | MiB | aubio BPM | wall s | CPU s | MiB |\n"
           "|---|---|---|---|---|---|---|---|---|---|\n";
    for (const Item& item : items) {
        warm_cache(item.path);
        const ChildRun s = run_measured(
            cli, {QStringLiteral("bpm-key"), QStringLiteral("--tempo-range"), range.text(), item.path}, scratch);
        const ChildRun a = run_measured(aubio, {QStringLiteral("tempo"), item.path}, scratch);
        const QStringList fields = QString::fromUtf8(s.out).trimmed().split(QLatin1Char('\t'));
        const QString bpm = fields.value(1), key = fields.value(2);
        const double a_bpm = aubio_bpm(a.out);

        QElapsedTimer timer;
        timer.start();
        const TempoAndKey both = detect_bpm_and_key(item.path, ANALYSIS_SECONDS, range);
        inproc_both_total += double(timer.nsecsElapsed()) / 1e9;
        timer.restart();
        const QString b2 = _detect_bpm(item.path, ANALYSIS_SECONDS, range), k2 = _detect_key(item.path);
        inproc_apart_total += double(timer.nsecsElapsed()) / 1e9;
        if (both.bpm != bpm || b2 != bpm || both.key != key || k2 != key)
            err << "in-process results differ for " << item.path << "\n";

        selvane_total += s.seconds;
        aubio_total += a.seconds;
        selvane_cpu += s.cpu_seconds;
        aubio_cpu += a.cpu_seconds;
        selvane_rss = std::max(selvane_rss, s.max_rss_kib);
        aubio_rss = std::max(aubio_rss, a.max_rss_kib);
        const QString truth = key_name(item.song.root, item.song.minor);
        selvane_tempo.count(bpm.toDouble(), item.song.bpm);
        // The truth as the range shows it: once doubled or halved, as the fold.
        double in_range = item.song.bpm;
        if (in_range < range.low)
            in_range *= 2.0;
        else if (in_range > range.high)
            in_range /= 2.0;
        selvane_in_range.count(bpm.toDouble(), in_range);
        aubio_tempo.count(a_bpm, item.song.bpm);
        selvane_key_hits += key == truth ? 1 : 0;
        out << "| " << QFileInfo(item.path).fileName() << " | " << item.song.bpm << " " << truth << " | " << bpm << " "
            << key << " | " << QString::number(s.seconds, 'f', 3) << " | " << QString::number(s.cpu_seconds, 'f', 3)
            << " | " << QString::number(s.max_rss_kib / 1024.0, 'f', 1) << " | " << QString::number(a_bpm, 'f', 1)
            << " | " << QString::number(a.seconds, 'f', 3) << " | " << QString::number(a.cpu_seconds, 'f', 3) << " | "
            << QString::number(a.max_rss_kib / 1024.0, 'f', 1) << " |\n";
        out.flush();
    }
    const double n = double(items.size());
    out << "\n```\nFiles: " << items.size() << " (" << seconds
        << " s each, 44.1 kHz stereo; even-numbered WAV, odd MP3)\n"
        << "selvane-cli bpm-key (one process per file): " << QString::number(selvane_total / n, 'f', 3) << " s wall, "
        << QString::number(selvane_cpu / n, 'f', 3) << " s CPU per file, peak "
        << QString::number(selvane_rss / 1024.0, 'f', 1) << " MiB\n"
        << "aubio tempo (one process per file):         " << QString::number(aubio_total / n, 'f', 3) << " s wall, "
        << QString::number(aubio_cpu / n, 'f', 3) << " s CPU per file, peak "
        << QString::number(aubio_rss / 1024.0, 'f', 1) << " MiB\n"
        << "ratio selvane / aubio: " << QString::number(selvane_total / aubio_total, 'f', 3) << " wall, "
        << QString::number(selvane_cpu / aubio_cpu, 'f', 3) << " CPU\n"
        << "in process, tempo + key from one read: " << QString::number(inproc_both_total / n, 'f', 3)
        << " s per file; _detect_bpm then _detect_key: " << QString::number(inproc_apart_total / n, 'f', 3)
        << " s per file\n"
        << "tempo, selvane: " << selvane_tempo.text(items.size()) << "\n"
        << "tempo, selvane, against the truth in " << range.text() << ": " << selvane_in_range.text(items.size())
        << "\n"
        << "tempo, aubio:   " << aubio_tempo.text(items.size()) << "\n"
        << "key right: selvane " << selvane_key_hits << "/" << items.size() << "\n```\n";
    return 0;
}
