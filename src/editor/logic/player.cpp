#include "editor/logic/player.h"

#include "editor/logic/player_output.h"
#include "editor/logic/player_stream.h"
#include "i18n/catalogue.h"

#include <QMetaObject>

#include <chrono>
#include <cmath>

namespace selvane {

namespace {

constexpr int kTickMs = 500;

double steady_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString minutes_seconds(double seconds)
{
    const auto whole = static_cast<long long>(std::floor(std::max(seconds, 0.0)));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

PreviewPlayer::PreviewPlayer(std::unique_ptr<PlayerOutput> output, QObject* parent)
    : QObject(parent)
    , output_(std::move(output))
    , clock_(steady_seconds)
    , opener_([](const QString& path) { return std::make_shared<PlayerStream>(path); })
    , state_(output_ ? State::Empty : State::Unavailable)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PreviewPlayer::tick);
}

PreviewPlayer::~PreviewPlayer()
{
    halt_output();
    // A worker still opening a file posts to this object; let it finish
    // before the object goes.
    pool_.waitForDone();
}

QString PreviewPlayer::button_key() const
{
    return playing() ? QStringLiteral("player_pause") : QStringLiteral("player_play");
}

QString PreviewPlayer::format_position(double elapsed, double duration)
{
    return minutes_seconds(elapsed) + QStringLiteral(" / ") + minutes_seconds(duration);
}

void PreviewPlayer::set_state(State state)
{
    state_ = state;
    Q_EMIT changed();
}

void PreviewPlayer::halt_output()
{
    timer_.stop();
    if (output_)
        output_->stop();
    if (stream_)
        stream_->halt();
}

bool PreviewPlayer::load(const QString& path)
{
    if (!available())
        return false;
    stop();
    stream_.reset();
    path_ = path;
    const std::uint64_t token = ++token_;
    set_state(State::Loading);
    Opener opener = opener_;
    pool_.start([this, opener, token, path] {
        std::shared_ptr<PlayerStream> stream = opener(path);
        QMetaObject::invokeMethod(this, [this, token, path, stream] { finish_load(token, path, stream); },
            Qt::QueuedConnection);
    });
    return true;
}

void PreviewPlayer::finish_load(std::uint64_t token, const QString& path, std::shared_ptr<PlayerStream> stream)
{
    // Another file was chosen (or the form cleared) since: this result
    // belongs to no file on screen.
    if (token != token_)
        return;
    if (stream && stream->ok()) {
        stream_ = std::move(stream);
        rate_ = stream_->rate();
        duration_ = stream_->duration();
        set_state(State::Loaded);
        Q_EMIT loaded(path, true);
    } else {
        set_state(State::Empty);
        Q_EMIT loaded(path, false);
    }
}

void PreviewPlayer::toggle()
{
    if (state_ == State::Playing) {
        halt_output();
        set_state(State::Loaded);
        return;
    }
    if (state_ != State::Loaded)
        return;
    stream_->restart();
    if (!output_->start(*stream_)) {
        // No device would take the sound: nothing plays, nothing moves, and
        // the row says why instead of a position.
        stream_->halt();
        position_ = _(QStringLiteral("player_no_output"));
        Q_EMIT changed();
        return;
    }
    start_ = clock_();
    state_ = State::Playing;
    tick();
}

void PreviewPlayer::stop()
{
    if (!available())
        return;
    halt_output();
    position_.clear();
    set_state(state_ == State::Playing ? State::Loaded : state_);
}

void PreviewPlayer::clear()
{
    if (!available())
        return;
    stop();
    ++token_;
    stream_.reset();
    path_.clear();
    set_state(State::Empty);
}

bool PreviewPlayer::tick()
{
    if (state_ != State::Playing)
        return false;
    const double elapsed = clock_() - start_;
    if (elapsed >= duration_) {
        stop();
        return false;
    }
    position_ = format_position(elapsed, duration_);
    Q_EMIT changed();
    timer_.start(kTickMs);
    return true;
}

} // namespace selvane
