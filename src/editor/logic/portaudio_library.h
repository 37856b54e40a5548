#pragma once

#include <QString>

#include <memory>

namespace selvane {

struct PortAudioFunctions;

// PortAudio loaded at run time, once for the whole run: the program starts
// and works without it, and the tag form then shows its notice instead of
// the player. Loading means opening the shared library, finding every
// function the player calls and initialising PortAudio; any failure makes
// playback unavailable. The library stays loaded (and initialised) while the
// object lives.
class PortAudioLibrary {
public:
    // `name` and `version` as QLibrary takes them: ("portaudio", 2) finds
    // libportaudio.so.2 as Debian installs it.
    static std::shared_ptr<PortAudioLibrary> load(const QString& name = QStringLiteral("portaudio"), int version = 2);
    ~PortAudioLibrary();
    PortAudioLibrary(const PortAudioLibrary&) = delete;
    PortAudioLibrary& operator=(const PortAudioLibrary&) = delete;

    bool available() const { return fns_ != nullptr; }
    // Why playback is unavailable, for the log; empty when available.
    const QString& reason() const { return reason_; }
    // Whether the system names a default output device (none in a headless
    // container); false when unavailable.
    bool has_output_device() const;
    // The resolved functions; null when unavailable.
    const PortAudioFunctions* functions() const { return fns_.get(); }

private:
    PortAudioLibrary() = default;
    std::unique_ptr<PortAudioFunctions> fns_;
    QString reason_;
};

} // namespace selvane
