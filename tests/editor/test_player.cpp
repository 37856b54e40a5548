// The preview player's states, buttons and label, driven without a sound
// device: a stand-in output that records what it was told and pulls the
// stream itself, and a clock the test sets.
#include "editor/logic/player.h"
#include "editor/logic/player_output.h"
#include "editor/logic/player_stream.h"
#include "editor/logic/portaudio_library.h"
#include "i18n/catalogue.h"

#include "support/audio_fixtures.h"
#include "support/test_support.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <atomic>
#include <future>

using namespace selvane;
using namespace selvane::test;
using State = PreviewPlayer::State;

namespace {

struct FakeOutput final : PlayerOutput {
    struct Log {
        int starts = 0;
        int stops = 0;
        bool running = false;
        bool refuse = false;
        PlayerStream* stream = nullptr;
    };
    explicit FakeOutput(std::shared_ptr<Log> log) : log(std::move(log)) {}
    bool start(PlayerStream& s) override
    {
        if (log->refuse)
            return false;
        ++log->starts;
        log->running = true;
        log->stream = &s;
        return true;
    }
    void stop() override
    {
        if (log->running)
            ++log->stops;
        log->running = false;
    }
    std::shared_ptr<Log> log;
};

// Runs the event loop until the player has settled a load; the guard only
// ends a hung worker.
void wait_loaded(PreviewPlayer& player)
{
    QElapsedTimer guard;
    guard.start();
    while (player.state() == State::Loading && guard.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_NE(player.state(), State::Loading);
}

struct Rig {
    std::shared_ptr<FakeOutput::Log> log = std::make_shared<FakeOutput::Log>();
    double now = 1000.0;
    PreviewPlayer player{std::make_unique<FakeOutput>(log)};
    Rig() { player.set_clock([this] { return now; }); }
};

// A small file of `seconds` (mono, 8 kHz) named as DJs name them.
QString track(const QString& name, double seconds)
{
    const QString path = QDir(make_temp_dir(QStringLiteral("player"))).filePath(name);
    write_sound(path, sine(seconds, 0.5, 8000, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    return path;
}

} // namespace

TEST(PreviewPlayer, PositionTextCutsToWholeSeconds)
{
    const struct {
        double elapsed, duration;
        const char* text;
    } cases[] = {
        {65.0, 205.0, "1:05 / 3:25"},
        {0.0, 59.99, "0:00 / 0:59"},
        {59.999, 60.0, "0:59 / 1:00"},
        {3605.5, 7200.0, "60:05 / 120:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewPlayer::format_position(c.elapsed, c.duration), QString::fromLatin1(c.text));
}

TEST(PreviewPlayer, WithoutPortAudioNothingEverHappens)
{
    const auto lib = PortAudioLibrary::load(QStringLiteral("selvane-no-such-audio"), 2);
    PreviewPlayer player(make_portaudio_output(lib));
    int changes = 0;
    QObject::connect(&player, &PreviewPlayer::changed, [&] { ++changes; });
    EXPECT_EQ(player.state(), State::Unavailable);
    EXPECT_FALSE(player.available());
    EXPECT_FALSE(player.load(track(QStringLiteral("Café del Mar.wav"), 1.0)));
    player.toggle();
    player.stop();
    player.clear();
    EXPECT_FALSE(player.tick());
    QCoreApplication::processEvents();
    EXPECT_EQ(player.state(), State::Unavailable);
    EXPECT_FALSE(player.play_enabled());
    EXPECT_EQ(changes, 0);
}

TEST(PreviewPlayer, PlayPauseStopAndTheEnd)
{
    Rig rig;
    PreviewPlayer& player = rig.player;
    EXPECT_EQ(player.state(), State::Empty);
    EXPECT_FALSE(player.play_enabled());
    player.toggle(); // nothing loaded: nothing happens
    EXPECT_EQ(rig.log->starts, 0);

    const QString path = track(QStringLiteral("Ночной экспресс: \"Edit\" 🎧.wav"), 205.0);
    std::vector<std::pair<QString, bool>> loads;
    QObject::connect(&player, &PreviewPlayer::loaded, [&](const QString& p, bool ok) { loads.emplace_back(p, ok); });
    ASSERT_TRUE(player.load(path));
    EXPECT_EQ(player.state(), State::Loading);
    EXPECT_FALSE(player.play_enabled());
    wait_loaded(player);
    ASSERT_EQ(loads, (std::vector<std::pair<QString, bool>>{{path, true}}));
    EXPECT_EQ(player.state(), State::Loaded);
    EXPECT_TRUE(player.play_enabled());
    EXPECT_EQ(player.rate(), 8000);
    EXPECT_DOUBLE_EQ(player.duration(), 205.0);
    EXPECT_EQ(player.button_key(), QStringLiteral("player_play"));
    EXPECT_TRUE(player.position_text().isEmpty());

    player.toggle();
    EXPECT_EQ(player.state(), State::Playing);
    EXPECT_EQ(player.button_key(), QStringLiteral("player_pause"));
    EXPECT_EQ(player.position_text(), QStringLiteral("0:00 / 3:25")); // the first tick runs at once
    EXPECT_EQ(rig.log->starts, 1);
    rig.now += 65.4;
    EXPECT_TRUE(player.tick());
    EXPECT_EQ(player.position_text(), QStringLiteral("1:05 / 3:25"));

    // Pause keeps the label; Play starts again at the first frame.
    std::vector<float> head(400);
    rig.log->stream->pull(head.data(), head.size());
    player.toggle();
    EXPECT_EQ(player.state(), State::Loaded);
    EXPECT_FALSE(rig.log->running);
    EXPECT_EQ(player.position_text(), QStringLiteral("1:05 / 3:25"));
    EXPECT_FALSE(player.tick());
    rig.now += 30.0;
    player.toggle();
    EXPECT_EQ(player.position_text(), QStringLiteral("0:00 / 3:25"));
    std::vector<float> again(head.size());
    rig.log->stream->pull(again.data(), again.size());
    EXPECT_EQ(again, head);

    // Stop empties the label and keeps the file.
    player.stop();
    EXPECT_EQ(player.state(), State::Loaded);
    EXPECT_FALSE(rig.log->running);
    EXPECT_TRUE(player.position_text().isEmpty());
    EXPECT_EQ(player.button_key(), QStringLiteral("player_play"));

    // Reaching the end stops as Stop does.
    player.toggle();
    rig.now += 204.9;
    EXPECT_TRUE(player.tick());
    EXPECT_EQ(player.position_text(), QStringLiteral("3:24 / 3:25"));
    rig.now += 0.1;
    EXPECT_FALSE(player.tick());
    EXPECT_EQ(player.state(), State::Loaded);
    EXPECT_TRUE(player.position_text().isEmpty());
    EXPECT_FALSE(rig.log->running);

    // Clearing the form stops playback and disables Play.
    player.toggle();
    player.clear();
    EXPECT_FALSE(rig.log->running);
    EXPECT_EQ(player.state(), State::Empty);
    EXPECT_FALSE(player.play_enabled());
    EXPECT_EQ(rig.log->starts, rig.log->stops);
}

TEST(PreviewPlayer, ChoosingAFileStopsTheSoundAtOnceAndLoadsIt)
{
    Rig rig;
    const QString dir = make_temp_dir(QStringLiteral("choose"));
    const QString first = track(QStringLiteral("Intro: Theme.wav"), 3.0);
    const QString second = track(QStringLiteral("東京 Nights 🔥.wav"), 2.0);
    const QString broken = QDir(dir).filePath(QStringLiteral("Niño’s \"Edit\".mp3"));
    write_file(broken, QByteArray("ID3 but nothing after it"));

    rig.player.load(first);
    wait_loaded(rig.player);
    rig.player.toggle();
    ASSERT_TRUE(rig.log->running);
    rig.player.load(second);
    EXPECT_FALSE(rig.log->running);
    EXPECT_EQ(rig.player.state(), State::Loading);
    EXPECT_TRUE(rig.player.position_text().isEmpty());
    wait_loaded(rig.player);
    EXPECT_EQ(rig.player.path(), second);
    EXPECT_DOUBLE_EQ(rig.player.duration(), 2.0);

    // A file that cannot be decoded leaves Play disabled.
    rig.player.load(broken);
    wait_loaded(rig.player);
    EXPECT_EQ(rig.player.state(), State::Empty);
    EXPECT_FALSE(rig.player.play_enabled());
    rig.player.toggle();
    EXPECT_EQ(rig.log->starts, 1);
}

TEST(PreviewPlayer, AnOutputThatWillNotStartLeavesThePlayerStopped)
{
    Rig rig;
    rig.log->refuse = true;
    rig.player.load(track(QStringLiteral("Café del Mar.wav"), 1.0));
    wait_loaded(rig.player);
    int changes = 0;
    QObject::connect(&rig.player, &PreviewPlayer::changed, [&] { ++changes; });
    rig.player.toggle();
    EXPECT_EQ(rig.player.state(), State::Loaded);
    // The row says why nothing plays; Stop takes the notice away.
    EXPECT_EQ(rig.player.position_text(), _(QStringLiteral("player_no_output")));
    EXPECT_FALSE(rig.player.position_text().startsWith(QStringLiteral("player_")));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(rig.player.tick());
    rig.player.stop();
    EXPECT_TRUE(rig.player.position_text().isEmpty());
}

TEST(PreviewPlayer, ALoadThatFinishesAfterAnotherChoiceIsDropped)
{
    // The first file's open is held until the second has been handed back,
    // so the first result arrives last.
    const QString slow = track(QStringLiteral("Ночной экспресс.wav"), 3.0);
    const QString fast = track(QStringLiteral("Café: Quick.wav"), 1.0);
    const struct {
        const char* then; // what the user does after choosing the slow file
    } cases[] = {{"choose another"}, {"clear the form"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.then);
        Rig rig;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // The slow file's stream tells when it is let go: a dropped result
        // goes as soon as its hand-back has been looked at.
        auto slow_gone = std::make_shared<std::atomic<bool>>(false);
        rig.player.set_opener([slow, released, slow_gone](const QString& path) {
            if (path != slow)
                return std::make_shared<PlayerStream>(path);
            released.wait();
            return std::shared_ptr<PlayerStream>(new PlayerStream(path), [slow_gone](PlayerStream* s) {
                delete s;
                *slow_gone = true;
            });
        });
        std::vector<QString> handed;
        QObject::connect(&rig.player, &PreviewPlayer::loaded, [&](const QString& p, bool) { handed.push_back(p); });
        rig.player.load(slow);
        const bool choose = std::string(c.then) == "choose another";
        if (choose) {
            rig.player.load(fast);
            wait_loaded(rig.player);
        } else {
            rig.player.clear();
        }
        release.set_value();
        // The guard only ends a wait for a result that was wrongly kept.
        QElapsedTimer guard;
        guard.start();
        while (!*slow_gone && guard.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(*slow_gone);
        if (choose) {
            EXPECT_EQ(handed, std::vector<QString>{fast});
            EXPECT_EQ(rig.player.path(), fast);
            EXPECT_DOUBLE_EQ(rig.player.duration(), 1.0);
            EXPECT_EQ(rig.player.state(), State::Loaded);
        } else {
            EXPECT_TRUE(handed.empty());
            EXPECT_EQ(rig.player.state(), State::Empty);
        }
    }
}

TEST(PreviewPlayer, WithPortAudioPlaysWhenADeviceTakesTheSound)
{
    // The real library and output: on a machine without a sound device the
    // stream cannot open and Play leaves the player stopped, saying why; with
    // one it plays.
    const auto lib = PortAudioLibrary::load();
    ASSERT_TRUE(lib->available()) << lib->reason().toStdString();
    PreviewPlayer player(make_portaudio_output(lib));
    EXPECT_EQ(player.state(), State::Empty);
    ASSERT_TRUE(player.load(track(QStringLiteral("Niño’s Edit.wav"), 0.5)));
    wait_loaded(player);
    ASSERT_EQ(player.state(), State::Loaded);
    player.toggle();
    if (lib->has_output_device()) {
        EXPECT_EQ(player.state(), State::Playing);
        EXPECT_EQ(player.position_text(), QStringLiteral("0:00 / 0:00"));
    } else {
        EXPECT_EQ(player.state(), State::Loaded);
        EXPECT_EQ(player.position_text(), _(QStringLiteral("player_no_output")));
    }
    player.stop();
    EXPECT_EQ(player.state(), State::Loaded);
    EXPECT_TRUE(player.play_enabled());
}

