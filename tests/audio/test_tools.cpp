#include "audio/tools.h"

#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace selvane;
using selvane::test::make_temp_dir;
using selvane::test::write_script;

namespace {

// Sets PATH for one test and puts it back afterwards.
class PathScope {
public:
    explicit PathScope(const QString& path) : saved_(qgetenv("PATH")) { qputenv("PATH", path.toLocal8Bit()); }
    ~PathScope() { qputenv("PATH", saved_); }

private:
    QByteArray saved_;
};

bool process_alive(pid_t pid)
{
    // A zombie left under another parent is dead for our purpose.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

} // namespace

TEST(ToolSearch, OrderIsOwnFolderThenSearchPathThenFixedPlaces)
{
    const QStringList plain = ffmpeg_candidates(QStringLiteral("/opt/sel/bin"), QStringLiteral("/a:/b"));
    EXPECT_EQ(plain, (QStringList{"/opt/sel/bin/ffmpeg", "/a/ffmpeg", "/b/ffmpeg", "/opt/homebrew/bin/ffmpeg",
                                  "/usr/local/bin/ffmpeg"}));
    const QStringList bundle =
        ffmpeg_candidates(QStringLiteral("/Applications/Selvane.app/Contents/MacOS"), QStringLiteral("/a"));
    EXPECT_EQ(bundle, (QStringList{"/Applications/Selvane.app/Contents/Frameworks/ffmpeg",
                                   "/Applications/Selvane.app/Contents/Resources/ffmpeg",
                                   "/Applications/Selvane.app/Contents/MacOS/ffmpeg", "/a/ffmpeg",
                                   "/opt/homebrew/bin/ffmpeg", "/usr/local/bin/ffmpeg"}));
}

TEST(ToolSearch, FindsTheFirstExecutableOnThePathAndFpcalcBesideIt)
{
    const QString first = make_temp_dir(QStringLiteral("path1"));
    const QString second = make_temp_dir(QStringLiteral("path2"));
    const QString empty = make_temp_dir(QStringLiteral("path0"));
    // Not executable: the search path, like the shell, passes over it.
    test::write_file(empty + QStringLiteral("/ffmpeg"), "not a program");
    write_script(first + QStringLiteral("/ffmpeg"), QStringLiteral("exit 0\n"));
    write_script(second + QStringLiteral("/ffmpeg"), QStringLiteral("exit 0\n"));
    write_script(second + QStringLiteral("/fpcalc"), QStringLiteral("exit 0\n"));
    {
        PathScope path(QStringList{empty, first, second}.join(QLatin1Char(':')));
        EXPECT_EQ(_find_ffmpeg(), first + QStringLiteral("/ffmpeg"));
        // No fpcalc beside that ffmpeg: the search path supplies it.
        EXPECT_EQ(_find_fpcalc(), second + QStringLiteral("/fpcalc"));
        write_script(first + QStringLiteral("/fpcalc"), QStringLiteral("exit 0\n"));
        EXPECT_EQ(_find_fpcalc(), first + QStringLiteral("/fpcalc"));
    }
    {
        PathScope path(empty);
        EXPECT_EQ(_find_ffmpeg(), QString());
        EXPECT_EQ(_find_fpcalc(), QString());
    }
}

TEST(ToolSearch, OwnFolderComesBeforeTheSearchPath)
{
    // A copy of the command-line program beside a fake ffmpeg that leaves a
    // mark: the copy must use the fake although the real one is on PATH.
    const QString dir = make_temp_dir(QStringLiteral("own"));
    const QString cli = dir + QStringLiteral("/selvane-cli");
    ASSERT_TRUE(QFile::copy(QStringLiteral(SELVANE_CLI_PATH), cli));
    const QString mark = dir + QStringLiteral("/used");
    write_script(dir + QStringLiteral("/ffmpeg"), QStringLiteral("echo \"$@\" >> '%1'\nexit 1\n").arg(mark));
    QProcess p;
    p.start(cli, {QStringLiteral("analyse"), dir + QStringLiteral("/x.mp3")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(test::read_file(mark).startsWith("-i file:" + dir.toUtf8() + "/x.mp3"))
        << p.readAllStandardOutput().data();
}

TEST(RunTool, CapturesOutputErrorStatusAndInput)
{
    const QString dir = make_temp_dir(QStringLiteral("run"));
    const QString tool = write_script(dir + QStringLiteral("/tool"),
                                      QStringLiteral("echo \"args:$#:$1\"\ncat\necho oops >&2\nexit 3\n"));
    const ToolResult r =
        run_tool(tool, {QStringLiteral("a b; rm -rf /"), QStringLiteral("*")}, {QByteArray("from stdin\n"), 10000});
    EXPECT_EQ(r.exit_code, 3);
    // One argument each, never through a shell.
    EXPECT_EQ(r.out_text(), QStringLiteral("args:2:a b; rm -rf /\nfrom stdin\n"));
    EXPECT_EQ(r.err_text(), QStringLiteral("oops\n"));
}

TEST(RunTool, ProgramThatCannotStartRaises)
{
    const QString dir = make_temp_dir(QStringLiteral("nostart"));
    test::write_file(dir + QStringLiteral("/plain"), "#!/bin/sh\nexit 0\n"); // no execute permission
    for (const QString& program : {dir + QStringLiteral("/missing"), dir + QStringLiteral("/plain")}) {
        try {
            run_tool(program, {});
            ADD_FAILURE() << "no error for " << program.toStdString();
        } catch (const ToolError& e) {
            EXPECT_TRUE(e.message().contains(QFileInfo(program).fileName())) << e.what();
        }
    }
}

TEST(RunTool, TimeLimitKillsTheToolAndWhatItStartedAndReapsIt)
{
    const QString dir = make_temp_dir(QStringLiteral("slow"));
    const QString pid_file = dir + QStringLiteral("/grandchild");
    const QString tool =
        write_script(dir + QStringLiteral("/slow"), QStringLiteral("sleep 30 &\necho $! > '%1'\nwait\n").arg(pid_file));
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(run_tool(tool, {}, {{}, 500}), ToolError);
    EXPECT_LT(clock.elapsed(), 5000);
    // No child is left, not even a zombie.
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    const pid_t grandchild = test::read_file(pid_file).trimmed().toInt();
    ASSERT_GT(grandchild, 0);
    QElapsedTimer wait;
    wait.start();
    while (process_alive(grandchild) && wait.elapsed() < 3000)
        QThread::msleep(20);
    EXPECT_FALSE(process_alive(grandchild));
}

TEST(ToolProcess, StreamsMoreThanAPipeHoldsBothWays)
{
    // cat echoes what it gets: written in pieces, read back in pieces.
    ToolProcess cat(QStringLiteral("/bin/cat"), {}, ToolStreams{true, true, false}, 60000);
    QByteArray sent;
    for (int i = 0; i < 64; ++i)
        sent += QByteArray(64 * 1024, static_cast<char>('a' + i % 26));
    for (qsizetype at = 0; at < sent.size(); at += 100000)
        ASSERT_TRUE(cat.write(sent.constData() + at, std::min<qsizetype>(100000, sent.size() - at)));
    cat.close_stdin();
    QByteArray got;
    for (QByteArray piece = cat.read_some(1 << 16); !piece.isEmpty(); piece = cat.read_some(1 << 16)) {
        EXPECT_LE(piece.size(), 1 << 16);
        got += piece;
    }
    EXPECT_EQ(cat.wait(), 0);
    EXPECT_EQ(got, sent);
}

TEST(ToolProcess, DeathBySignalIsNotSuccess)
{
    const QString dir = make_temp_dir(QStringLiteral("sig"));
    const QString tool = write_script(dir + QStringLiteral("/die"), QStringLiteral("kill -9 $$\n"));
    EXPECT_EQ(run_tool(tool, {}).exit_code, -1);
}

TEST(ToolArgs, FixedCommandLines)
{
    const QString s = QStringLiteral("/m/a b.flac");
    const QString d = QStringLiteral("/o/a b.mp3");
    const QString fs = QStringLiteral("file:/m/a b.flac");
    const QString fd = QStringLiteral("file:/o/a b.mp3");
    EXPECT_EQ(ffmpeg_args::probe(s), (QStringList{"-i", fs}));
    EXPECT_EQ(ffmpeg_args::decode(s, 48000, 1),
              (QStringList{"-i", fs, "-f", "f32le", "-acodec", "pcm_f32le", "-ar", "48000", "-ac", "1", "pipe:1"}));
    // No tags of ffmpeg's own: the program writes the source's afterwards.
    const QStringList none{"-map_metadata", "-1", "-map_chapters", "-1"};
    const QStringList mp3_none = none + QStringList{"-id3v2_version", "0"};
    const QString w = QStringLiteral("/o/a b.wav");
    const QString f = QStringLiteral("/o/a b.flac");
    EXPECT_EQ(ffmpeg_args::encode(44100, 2, "192k", d),
              QStringList({"-y", "-f", "f32le", "-ar", "44100", "-ac", "2", "-i", "pipe:0", "-b:a", "192k"}) +
                  mp3_none + QStringList{fd});
    EXPECT_EQ(ffmpeg_args::to_mp3(s, "320k", d),
              QStringList({"-y", "-i", fs, "-vn", "-acodec", "libmp3lame", "-b:a", "320k"}) + mp3_none +
                  QStringList{fd});
    EXPECT_EQ(ffmpeg_args::to_wav(s, w), QStringList({"-y", "-i", fs, "-vn", "-acodec", "pcm_s16le"}) + none +
                                             QStringList({"-fflags", "+bitexact", "file:/o/a b.wav"}));
    EXPECT_EQ(ffmpeg_args::to_flac(s, f),
              QStringList({"-y", "-i", fs, "-vn", "-acodec", "flac"}) + none + QStringList{"file:/o/a b.flac"});
    EXPECT_EQ(ffmpeg_args::scan(s), (QStringList{"-i", fs, "-map", "0:a:0", "-c", "copy", "-f", "null", "-"}));
    EXPECT_EQ(fpcalc_args(s), (QStringList{"-json", s}));
}

TEST(ToolArgs, RelativeNamesBecomeAbsoluteFilePaths)
{
    // Given as it stands, "Intro: Theme.mp3" names the protocol "Intro".
    const QString dir = make_temp_dir(QString::fromUtf8("rel Ёж"));
    const test::WorkingDir here(dir);
    const QString name = QString::fromUtf8("Intro: Theme 🎧.mp3");
    EXPECT_EQ(ffmpeg_args::file_arg(name), QStringLiteral("file:") + QDir(dir).absoluteFilePath(name));
    EXPECT_EQ(ffmpeg_args::probe(name).last(), QStringLiteral("file:") + QDir(dir).absoluteFilePath(name));
    EXPECT_EQ(fpcalc_args(name).last(), QDir(dir).absoluteFilePath(name));
}

TEST(FfmpegReport, FindsWriteErrorsAndTheLastTimeWhateverTheChunks)
{
    // Debian's ffmpeg 5.1 on a full disk: exit status 0, the errors only here.
    const QByteArray full_disk =
        "Input #0, f32le, from 'pipe:0':\n"
        "  Metadata:\n"
        "    title           : Error closing file: a title, not an error\n"
        "  Stream #0:0: Audio: pcm_f32le, 44100 Hz, stereo, flt, 2822 kb/s\n"
        "size=      64kB time=00:00:03.00 bitrate= 174.8kbits/s speed=6x    \r"
        "size=      84kB time=00:01:16.45 bitrate=  41.8kbits/s speed=29.6x    \n"
        "[mp3 @ 0x55d0c8] Error writing trailer of file:/d/.x.mp3: No space left on device\n"
        "Error closing file file:/d/.x.mp3: No space left on device\n";
    const QByteArray clean = "  Stream #0:0: Audio: mp3, 44100 Hz\n"
                             "    comment         : time=01:00:00.00\n"
                             "size=     206kB time=00:00:10.31 bitrate= 164.1kbits/s speed= 100x\n"
                             "video:0kB audio:206kB subtitle:0kB";
    struct Case {
        QByteArray text;
        bool failed;
        const char* reason;
        double time;
    };
    const Case cases[] = {
        {full_disk, true, "No space left on device", 76.45},
        {"av_interleaved_write_frame(): Disk quota exceeded\n", true, "Disk quota exceeded", -1},
        {clean, false, "", 10.31},
        {"", false, "", -1},
    };
    for (const Case& c : cases) {
        // Whole, and in pieces of every size that split lines anywhere.
        for (qsizetype piece : {c.text.size() + 1, qsizetype(1), qsizetype(7), qsizetype(64)}) {
            FfmpegReport report;
            for (qsizetype at = 0; at < c.text.size(); at += piece)
                report.feed(c.text.mid(at, piece));
            report.finish();
            EXPECT_EQ(report.write_failed(), c.failed) << c.text.constData() << piece;
            EXPECT_EQ(report.write_error(), QString::fromUtf8(c.reason)) << piece;
            EXPECT_DOUBLE_EQ(report.last_time(), c.time) << c.text.constData() << piece;
        }
    }
    // An endless line keeps the memory it takes bounded and hides nothing after it.
    FfmpegReport report;
    for (int i = 0; i < 1000; ++i)
        report.feed(QByteArray(4096, 'x'));
    report.feed("\nError closing file f: Input/output error\n");
    report.finish();
    EXPECT_EQ(report.write_error(), QStringLiteral("Input/output error"));
}
