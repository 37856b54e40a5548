#pragma once

#include <memory>

namespace selvane {

class PlayerStream;
class PortAudioLibrary;

// Where the preview player's sound goes: the default output device through
// PortAudio, or a stand-in in tests.
class PlayerOutput {
public:
    virtual ~PlayerOutput() = default;
    // Starts pulling `stream` on the output's own thread and returns at
    // once; false when no output could be opened.
    virtual bool start(PlayerStream& stream) = 0;
    // Ends the output; once it returns the stream is no longer pulled.
    virtual void stop() = 0;
};

// Plays on the default output device through a PortAudio callback stream;
// null when PortAudio is unavailable, which makes the player Unavailable.
std::unique_ptr<PlayerOutput> make_portaudio_output(std::shared_ptr<const PortAudioLibrary> library);

} // namespace selvane
