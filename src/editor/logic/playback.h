#pragma once
// Whether this run can play audio, decided once at start-up: PortAudio is
// loaded at run time, and a missing or unusable library leaves the preview
// player's notice in its place for the whole run.
#include <memory>

namespace selvane {

class PortAudioLibrary;

// Loads PortAudio ("portaudio", version 2) unless this run already decided.
void init_playback();
// The loaded library, or null when playback is unavailable (or before
// init_playback()). Any thread.
std::shared_ptr<const PortAudioLibrary> playback_library();
// Puts a decision in place: a library that did not load counts as none.
// init_playback() uses it; tests choose "absent" or a library of their own.
void set_playback_library(std::shared_ptr<const PortAudioLibrary> library);

} // namespace selvane
