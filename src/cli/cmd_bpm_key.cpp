#include "cli/cli.h"

#include "audio/tempo_key.h"

#include <QFileInfo>

namespace selvane::cli {

namespace {

int run_bpm_key(const QStringList& args, Io& io)
{
    if (args.isEmpty())
        throw UsageError(QStringLiteral("needs at least one PATH"));
    int status = kExitOk;
    for (const QString& path : args) {
        if (!QFileInfo::exists(path)) {
            io.err << "selvane-cli: bpm-key: no such file: " << path << "\n";
            status = kExitItemFailed;
            continue;
        }
        const TempoAndKey estimate = detect_bpm_and_key(path);
        io.out << path << '\t' << estimate.bpm << '\t' << estimate.key << '\t' << camelot_code(estimate.key) << '\n';
        io.out.flush();
    }
    return status;
}

const Registrar reg{{
    QStringLiteral("bpm-key"),
    QStringLiteral("bpm-key PATH..."),
    QStringLiteral("Estimate tempo and key of audio files from their first 90 seconds."),
    QStringLiteral("Prints one tab-separated line per file: the path, the tempo in whole BPM, the key name\n"
                   "(sharp spellings, \"m\" for minor) and its Camelot code. A field is empty when there is\n"
                   "no estimate, which is not a failure. Files are read through libsndfile.\n"
                   "Exit status 1 when a PATH does not exist."),
    run_bpm_key,
}};

} // namespace

} // namespace selvane::cli
