#pragma once

// The PortAudio functions the player calls, resolved from the shared library
// at run time. portaudio.h gives only the types and constants; nothing links
// against PortAudio.
#include <portaudio.h>

namespace selvane {

struct PortAudioFunctions {
    decltype(&Pa_Initialize) initialize = nullptr;
    decltype(&Pa_Terminate) terminate = nullptr;
    decltype(&Pa_GetDefaultOutputDevice) default_output_device = nullptr;
    decltype(&Pa_OpenDefaultStream) open_default_stream = nullptr;
    decltype(&Pa_StartStream) start_stream = nullptr;
    decltype(&Pa_StopStream) stop_stream = nullptr;
    decltype(&Pa_CloseStream) close_stream = nullptr;
    decltype(&Pa_GetErrorText) error_text = nullptr;
};

} // namespace selvane
