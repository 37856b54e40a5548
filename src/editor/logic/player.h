#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

namespace selvane {

class PlayerOutput;
class PlayerStream;

// The tag form's preview player without its widgets: which state it is in,
// what the play button does and reads, and what the position label shows.
// The page builds the row, calls load() when a file is chosen, toggle() and
// stop() from the buttons, and redraws on changed().
//
// The file is streamed, not decoded whole: loading opens it on a worker and
// decodes its first block, so Play is enabled exactly when the file is open
// and readable; playing reads the rest a few seconds ahead of the device.
// Everything except the worker's open runs on the thread that owns the
// player.
class PreviewPlayer : public QObject {
    Q_OBJECT

public:
    enum class State {
        Unavailable, // no playback for this run: the notice replaces the row
        Empty,       // nothing loaded: Play disabled
        Loading,     // the chosen file is being opened: Play disabled
        Loaded,      // Play enabled; the label empty or where a pause left it
        Playing,     // the button reads Pause; the label moves every 500 ms
    };
    // Seconds of a monotonic clock.
    using Clock = std::function<double()>;
    // Opens a file for streaming; runs on a worker.
    using Opener = std::function<std::shared_ptr<PlayerStream>(const QString& path)>;

    // Without an output (PortAudio could not be loaded) the player is
    // Unavailable for good.
    explicit PreviewPlayer(std::unique_ptr<PlayerOutput> output, QObject* parent = nullptr);
    ~PreviewPlayer() override;

    void set_clock(Clock clock) { clock_ = std::move(clock); }
    void set_opener(Opener opener) { opener_ = std::move(opener); }

    State state() const { return state_; }
    bool available() const { return state_ != State::Unavailable; }
    bool play_enabled() const { return state_ == State::Loaded || state_ == State::Playing; }
    bool playing() const { return state_ == State::Playing; }
    // Catalogue key of the play button's text: "player_play" or "player_pause".
    QString button_key() const;
    // The position label: "1:05 / 3:25", empty, or why Play did not start.
    const QString& position_text() const { return position_; }
    // The file the player holds or is loading; empty when Empty.
    const QString& path() const { return path_; }
    int rate() const { return rate_; }
    double duration() const { return duration_; }

    // A file was chosen: stops playback and opens the file on a worker.
    // False at once when unavailable; otherwise the answer comes with
    // loaded(). A load that finishes after another file was chosen (or the
    // form was cleared) is dropped.
    bool load(const QString& path);
    // The play button: Play starts from the first frame, Pause stops and
    // keeps the label; there is no resume.
    void toggle();
    // The stop button, and the window's close: playback stops, the label
    // empties, the file stays loaded.
    void stop();
    // The form was cleared: stops and forgets the file; Play disabled.
    void clear();
    // The position timer: refreshes the label; stops at the end. Returns
    // whether the timer runs again (it re-arms itself for 500 ms).
    bool tick();

    static QString format_position(double elapsed, double duration);

Q_SIGNALS:
    // State, button or label changed.
    void changed();
    // The load of `path` (the current file) ended.
    void loaded(const QString& path, bool ok);

private:
    void finish_load(std::uint64_t token, const QString& path, std::shared_ptr<PlayerStream> stream);
    void halt_output();
    void set_state(State state);

    std::unique_ptr<PlayerOutput> output_;
    Clock clock_;
    Opener opener_;
    State state_ = State::Empty;
    std::shared_ptr<PlayerStream> stream_;
    QString path_;
    QString position_;
    int rate_ = 44100;
    double duration_ = 0.0;
    double start_ = 0.0;
    std::uint64_t token_ = 0;
    QTimer timer_;
    QThreadPool pool_;
};

} // namespace selvane
