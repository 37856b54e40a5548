#include "editor/logic/player_output.h"

#include "editor/logic/player_stream.h"
#include "editor/logic/portaudio_functions.h"
#include "editor/logic/portaudio_library.h"

namespace selvane {

namespace {

// Runs on PortAudio's audio thread: only the ring's lock-free pull.
int pull_callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
    PaStreamCallbackFlags, void* user)
{
    auto* stream = static_cast<PlayerStream*>(user);
    stream->pull(static_cast<float*>(output), frames);
    return stream->finished() ? paComplete : paContinue;
}

class PortAudioOutput final : public PlayerOutput {
public:
    explicit PortAudioOutput(std::shared_ptr<const PortAudioLibrary> library)
        : library_(std::move(library))
    {
    }
    ~PortAudioOutput() override { stop(); }

    bool start(PlayerStream& stream) override
    {
        stop();
        const PortAudioFunctions* pa = library_ ? library_->functions() : nullptr;
        if (!pa || !stream.ok())
            return false;
        PaStream* opened = nullptr;
        if (pa->open_default_stream(&opened, 0, stream.channels(), paFloat32, double(stream.rate()),
                paFramesPerBufferUnspecified, pull_callback, &stream) != paNoError)
            return false;
        if (pa->start_stream(opened) != paNoError) {
            pa->close_stream(opened);
            return false;
        }
        pa_stream_ = opened;
        return true;
    }

    void stop() override
    {
        if (!pa_stream_)
            return;
        const PortAudioFunctions* pa = library_->functions();
        // Stopping waits for the callback in progress, so the stream is
        // free to be rewound or destroyed afterwards.
        pa->stop_stream(pa_stream_);
        pa->close_stream(pa_stream_);
        pa_stream_ = nullptr;
    }

private:
    std::shared_ptr<const PortAudioLibrary> library_;
    PaStream* pa_stream_ = nullptr;
};

} // namespace

std::unique_ptr<PlayerOutput> make_portaudio_output(std::shared_ptr<const PortAudioLibrary> library)
{
    if (!library || !library->available())
        return nullptr;
    return std::make_unique<PortAudioOutput>(std::move(library));
}

} // namespace selvane
