#include "cli/cli.h"

#include "core/atomic_file.h"
#include "services/coverart.h"
#include "services/service_error.h"

namespace selvane::cli {

namespace {

int run_cover(const QStringList& args, Io& io)
{
    ArgReader reader(args);
    QString release;
    QString url;
    QString out;
    while (!reader.at_end()) {
        const QString arg = reader.take();
        if (arg == QLatin1String("--release") || arg.startsWith(QLatin1String("--release=")))
            release = reader.value_of(QStringLiteral("--release"));
        else if (arg == QLatin1String("--url") || arg.startsWith(QLatin1String("--url=")))
            url = reader.value_of(QStringLiteral("--url"));
        else if (arg == QLatin1String("--out") || arg.startsWith(QLatin1String("--out=")))
            out = reader.value_of(QStringLiteral("--out"));
        else
            throw UsageError(QStringLiteral("cover: unknown argument %1").arg(arg));
    }
    if (release.isEmpty() == url.isEmpty())
        throw UsageError(QStringLiteral("cover needs either --release ID or --url URL"));
    if (out.isEmpty())
        throw UsageError(QStringLiteral("cover needs --out FILE"));

    std::optional<QByteArray> image;
    try {
        image = release.isEmpty() ? fetch_url_image(url) : fetch_cover_art(release);
    } catch (const ServiceError& e) {
        io.err << e.message() << "\n";
        return kExitItemFailed;
    }
    if (!image) {
        io.err << "no cover found\n";
        return kExitItemFailed;
    }
    QString error;
    if (!write_file_atomically(out, *image, &error)) {
        io.err << error << "\n";
        return kExitItemFailed;
    }
    return kExitOk;
}

const Registrar reg{{
    QStringLiteral("cover"),
    QStringLiteral("cover --release ID | --url URL --out FILE"),
    QStringLiteral(
        "Save a cover: the front image of a MusicBrainz release from the Cover Art Archive, or an image address."),
    QStringLiteral("The bytes are saved as they arrive. Without a cover, or on a time-out, a message\n"
                   "goes to standard error and the exit status is 1."),
    run_cover,
}};

} // namespace

} // namespace selvane::cli
