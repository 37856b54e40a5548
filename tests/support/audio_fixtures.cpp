#include "support/audio_fixtures.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <sys/mount.h>

namespace selvane::test {

Signal sine(double seconds, double amplitude, int rate, int channels, double freq)
{
    Signal s{rate, channels, {}};
    const auto frames = static_cast<std::size_t>(seconds * rate);
    s.samples.resize(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * M_PI * freq * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c)
            s.samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = v;
    }
    return s;
}

Signal silence(double seconds, int rate, int channels)
{
    Signal s{rate, channels, {}};
    s.samples.assign(static_cast<std::size_t>(seconds * rate) * static_cast<std::size_t>(channels), 0.0);
    return s;
}

void write_sound(const QString& path, const Signal& signal, int format)
{
    SF_INFO info{};
    info.samplerate = signal.rate;
    info.channels = signal.channels;
    info.format = format;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        throw std::runtime_error("cannot write " + path.toStdString() + ": " + sf_strerror(nullptr));
    const auto frames = static_cast<sf_count_t>(signal.samples.size() / static_cast<std::size_t>(signal.channels));
    sf_writef_double(f, signal.samples.data(), frames);
    sf_close(f);
}

SoundInfo read_sound(const QString& path)
{
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!f)
        throw std::runtime_error("cannot read " + path.toStdString());
    SoundInfo out{info.samplerate, info.channels, info.format, {info.samplerate, info.channels, {}}};
    out.signal.samples.resize(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    sf_readf_double(f, out.signal.samples.data(), info.frames);
    sf_close(f);
    return out;
}

namespace {

QProcess& run_ffmpeg(QProcess& p, const QStringList& args)
{
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin")} + args);
    p.waitForFinished(120000);
    return p;
}

} // namespace

void ffmpeg(const QStringList& args)
{
    QProcess p;
    if (run_ffmpeg(p, QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} + args)
            .exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + args.join(' ').toStdString() + "\n" +
                                 p.readAllStandardError().toStdString());
}

QString ffmpeg_describe(const QString& path)
{
    QProcess p;
    return QString::fromUtf8(run_ffmpeg(p, {QStringLiteral("-i"), path}).readAllStandardError());
}

std::vector<float> ffmpeg_decode_f32(const QString& path)
{
    QProcess p;
    const QByteArray raw =
        run_ffmpeg(p, {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-i"), path,
                       QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("pipe:1")})
            .readAllStandardOutput();
    std::vector<float> out(static_cast<std::size_t>(raw.size()) / sizeof(float));
    std::memcpy(out.data(), raw.constData(), out.size() * sizeof(float));
    return out;
}

QString write_script(const QString& path, const QString& body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    f.write("#!/bin/sh\n" + body.toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    return path;
}

QString fake_ffmpeg_after(const QString& dir, const QString& marker, const QString& fault)
{
    return write_script(dir + QStringLiteral("/ffmpeg"),
                        QStringLiteral("for a in \"$@\"; do last=\"$a\"; done\n"
                                       "out=\"${last#file:}\"\n"
                                       "case \" $* \" in *\" %1 \"*) /usr/bin/ffmpeg \"$@\" || exit 1; %2; exit 0 ;; esac\n"
                                       "exec /usr/bin/ffmpeg \"$@\"\n")
                            .arg(marker, fault));
}

const QList<SilentFault>& silent_faults()
{
    static const QList<SilentFault> faults{
        // What Debian's ffmpeg 5.1 prints on a full disk, with exit status 0.
        {QStringLiteral("echo \"Error closing file $last: No space left on device\" >&2"),
         QString::fromUtf8(" — Schreibfehler: No space left on device")},
        // Cut short without a word.
        {QStringLiteral("head -c 30000 \"$out\" > \"$out.cut\"; mv \"$out.cut\" \"$out\""),
         QString::fromUtf8(" — Ausgabe unvollständig (")},
    };
    return faults;
}

const QStringList& dj_names()
{
    static const QStringList names{
        QString::fromUtf8("Intro: Theme"),
        QString::fromUtf8("Café del Mar – Niño’s \"Edit\""),
        QString::fromUtf8("Ночной экспресс (Extended Mix)"),
        QString::fromUtf8("東京 Nights 🎧🔥"),
    };
    return names;
}

SmallDisk::SmallDisk(int kib) : path_(make_temp_dir(QStringLiteral("small-disk")))
{
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    if (::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", 0, options.constData()) == 0)
        mounted_ = true;
    else
        skip_reason_ = QStringLiteral("cannot mount a small tmpfs on %1 (%2); needs root")
                           .arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk()
{
    if (mounted_)
        ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
}

WorkingDir::WorkingDir(const QString& dir) : saved_(QDir::currentPath())
{
    if (!QDir::setCurrent(dir))
        throw std::runtime_error("cannot change into " + dir.toStdString());
}

WorkingDir::~WorkingDir()
{
    QDir::setCurrent(saved_);
}

} // namespace selvane::test
