#include "editor/logic/portaudio_library.h"

#include "editor/logic/portaudio_functions.h"

#include <QLibrary>

namespace selvane {

namespace {

template <typename Fn>
bool resolve(QLibrary& lib, const char* symbol, Fn& out, QString& missing)
{
    out = reinterpret_cast<Fn>(lib.resolve(symbol));
    if (!out)
        missing = QString::fromLatin1(symbol);
    return out != nullptr;
}

} // namespace

std::shared_ptr<PortAudioLibrary> PortAudioLibrary::load(const QString& name, int version)
{
    std::shared_ptr<PortAudioLibrary> result(new PortAudioLibrary);
    // Never unloaded: PortAudio's host back-ends may leave threads or atexit
    // handlers behind that must find their code still mapped.
    QLibrary lib(name, version);
    if (!lib.load()) {
        result->reason_ = lib.errorString();
        return result;
    }
    auto fns = std::make_unique<PortAudioFunctions>();
    QString missing;
    const bool all = resolve(lib, "Pa_Initialize", fns->initialize, missing)
        && resolve(lib, "Pa_Terminate", fns->terminate, missing)
        && resolve(lib, "Pa_GetDefaultOutputDevice", fns->default_output_device, missing)
        && resolve(lib, "Pa_OpenDefaultStream", fns->open_default_stream, missing)
        && resolve(lib, "Pa_StartStream", fns->start_stream, missing)
        && resolve(lib, "Pa_StopStream", fns->stop_stream, missing)
        && resolve(lib, "Pa_CloseStream", fns->close_stream, missing)
        && resolve(lib, "Pa_GetErrorText", fns->error_text, missing);
    if (!all) {
        result->reason_ = QStringLiteral("Funktion %1 fehlt in %2").arg(missing, lib.fileName());
        return result;
    }
    const PaError err = fns->initialize();
    if (err != paNoError) {
        result->reason_ = QStringLiteral("PortAudio-Start fehlgeschlagen: %1").arg(QString::fromLocal8Bit(fns->error_text(err)));
        return result;
    }
    result->fns_ = std::move(fns);
    return result;
}

PortAudioLibrary::~PortAudioLibrary()
{
    if (fns_)
        fns_->terminate();
}

bool PortAudioLibrary::has_output_device() const
{
    return fns_ && fns_->default_output_device() != paNoDevice;
}

} // namespace selvane
