#include "editor/logic/playback.h"

#include "editor/logic/portaudio_library.h"

#include <mutex>

namespace selvane {

namespace {

std::mutex g_mutex;
std::shared_ptr<const PortAudioLibrary> g_library;
bool g_decided = false;

} // namespace

void init_playback()
{
    {
        std::lock_guard lock(g_mutex);
        if (g_decided)
            return;
    }
    set_playback_library(PortAudioLibrary::load());
}

std::shared_ptr<const PortAudioLibrary> playback_library()
{
    std::lock_guard lock(g_mutex);
    return g_library;
}

void set_playback_library(std::shared_ptr<const PortAudioLibrary> library)
{
    std::lock_guard lock(g_mutex);
    g_library = library && library->available() ? std::move(library) : nullptr;
    g_decided = true;
}

} // namespace selvane
