#include "cli/audio_jobs.h"
#include "cli/cli.h"

#include "tags/copy_tags.h"
#include "tags/general_reader.h"
#include "tags/value_input.h"
#include "tags/tag_file.h"
#include "tags/writer_lines.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <map>

namespace selvane::cli {

namespace {

// Every picture of a file as its tag stores it: picture type, MIME type,
// description and size, in the tag's order.
QJsonArray pictures_of(const QString& path)
{
    QJsonArray out;
    const auto add = [&](int type, const QString& mime, const QString& description, qsizetype bytes) {
        out.append(QJsonObject{{QStringLiteral("type"), type},
                               {QStringLiteral("mime"), mime},
                               {QStringLiteral("description"), description},
                               {QStringLiteral("bytes"), double(bytes)}});
    };
    if (_is_mp3(path) || _is_wav(path)) {
        for (const Id3Picture& picture : read_pictures(path))
            add(picture.type, picture.mime, picture.description, picture.image.size());
    } else {
        for (const TaggedPicture& picture : _taglib_pictures(path))
            add(picture.type, picture.mime, picture.description, picture.data.size());
    }
    return out;
}

// The record and cover as the library index holds them fresh, else read.
// The cover is the front cover; `pictures` adds every picture, read from the
// file.
QJsonObject show_one(const QString& path, const QHash<QString, IndexedFile>& indexed, bool pictures)
{
    QJsonObject object;
    const auto entry = indexed.constFind(path);
    const TagRecord record = entry != indexed.cend() ? entry->record : read_tags(path);
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        object.insert(it.key(), it.value());
    CoverFacts cover;
    if (entry != indexed.cend()) {
        cover = entry->cover;
    } else if (const Cover read = read_cover(path)) {
        cover = {read->size(), _image_mime(*read)};
    }
    if (cover.present()) {
        object.insert(QStringLiteral("cover"), QJsonObject{{QStringLiteral("bytes"), double(cover.bytes)},
                                                           {QStringLiteral("mime"), cover.mime}});
    } else {
        object.insert(QStringLiteral("cover"), QJsonValue::Null);
    }
    if (pictures)
        object.insert(QStringLiteral("pictures"), pictures_of(path));
    return object;
}

// Why a file cannot be shown; empty when it can be read. The readers
// themselves answer a missing file with an empty record, which must not pass
// for a file without tags.
QString unreadable_reason(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (!info.isFile())
        return QStringLiteral("not a file");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    // Formats other than MP3 and WAV are read through TagLib alone.
    if (!_is_mp3(path) && !_is_wav(path) && !_tinytag_read(path))
        return QStringLiteral("not an audio file whose tags can be read");
    return {};
}

// The largest cover image taken from the command line.
constexpr qint64 MAX_COVER_BYTES = qint64(20) << 20;

int run_show(QStringList paths, Io& io)
{
    const bool pictures = !paths.isEmpty() && paths.first() == QLatin1String("--pictures");
    if (pictures)
        paths.removeFirst();
    if (paths.isEmpty())
        throw UsageError(QStringLiteral("needs at least one PATH"));
    int status = kExitOk;
    QStringList skipped;
    const QStringList files = editor_paths(paths, &skipped);
    const QHash<QString, IndexedFile> indexed = indexed_files(files);
    for (const QString& path : files) {
        if (const QString reason = unreadable_reason(path); !reason.isEmpty()) {
            io.out.flush();
            io.err << "selvane-cli: tags: cannot read " << path << ": " << reason << "\n";
            io.err.flush();
            status = kExitItemFailed;
            // One line per argument, so the lines stay aligned with them.
            const QJsonObject failed{{QStringLiteral("path"), path}, {QStringLiteral("error"), reason}};
            io.out << QString::fromUtf8(QJsonDocument(failed).toJson(QJsonDocument::Compact)) << "\n";
            continue;
        }
        QJsonObject shown = show_one(path, indexed, pictures);
        shown.insert(QStringLiteral("path"), path);
        io.out << QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact)) << "\n";
    }
    // After the files that could be read: a line each all the same, so
    // none of a folder's files goes unmentioned.
    if (!skipped.isEmpty()) {
        io.out.flush();
        report_skipped(skipped, io);
        status = kExitItemFailed;
        for (const QString& shown : std::as_const(skipped)) {
            const QJsonObject failed{{QStringLiteral("path"), shown},
                                     {QStringLiteral("error"), QStringLiteral("name is not valid UTF-8")}};
            io.out << QString::fromUtf8(QJsonDocument(failed).toJson(QJsonDocument::Compact)) << "\n";
        }
    }
    return status;
}

struct SetRequest {
    QStringList paths;
    std::map<QString, QString> values;
    enum class CoverChange { Keep, Replace, Remove } cover_change = CoverChange::Keep;
    QByteArray cover;
    // The further pictures --no-cover removes.
    PictureRemoval removal;
};

// What `--no-cover WHICH` removes: every picture that may be the cover, the
// front covers and those of type "other" (the default), every back cover,
// or every picture; none for another word.
std::optional<PictureRemoval> pictures_named(const QString& which)
{
    if (which == QLatin1String("front"))
        return PictureRemoval{false, {3, 0}};
    if (which == QLatin1String("back"))
        return PictureRemoval{false, {4}};
    if (which == QLatin1String("all"))
        return PictureRemoval{true, {}};
    return std::nullopt;
}

SetRequest parse_set(const QStringList& args)
{
    // KEY=VALUE is told from a path by its plain identifier before the "=";
    // a path of that shape can be given as ./name.
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    SetRequest request;
    ArgReader reader(args);
    bool cover_given = false;
    const auto set_cover_change = [&](SetRequest::CoverChange change) {
        if (cover_given)
            throw UsageError(QStringLiteral("give --cover or --no-cover once"));
        cover_given = true;
        request.cover_change = change;
    };
    while (!reader.at_end()) {
        const QString arg = reader.peek();
        if (arg == QLatin1String("--no-cover") || arg.startsWith(QLatin1String("--no-cover="))) {
            reader.take();
            // "front", "back" or "all" after it names the pictures; a file
            // of such a name is given as ./all.
            QString which = arg.section(QLatin1Char('='), 1);
            if (!arg.contains(QLatin1Char('=')))
                which = !reader.at_end() && pictures_named(reader.peek()) ? reader.take() : QStringLiteral("front");
            const auto removal = pictures_named(which);
            if (!removal)
                throw UsageError(QStringLiteral("--no-cover takes front, back or all, not '%1'").arg(which));
            // The front cover is the change's own; a back cover goes with
            // the other pictures.
            set_cover_change(removal->removes(3) ? SetRequest::CoverChange::Remove : SetRequest::CoverChange::Keep);
            request.removal = *removal;
        } else if (arg == QLatin1String("--cover") || arg.startsWith(QLatin1String("--cover="))) {
            reader.take();
            const QString image = reader.value_of(QStringLiteral("--cover"));
            set_cover_change(SetRequest::CoverChange::Replace);
            // A device (/dev/zero) or a huge file would be read without end.
            const QFileInfo info(image);
            if (info.exists() && !info.isFile())
                throw UsageError(QStringLiteral("cover %1 is not a regular file").arg(image));
            if (info.size() > MAX_COVER_BYTES)
                throw UsageError(QStringLiteral("cover %1 is larger than 20 MB").arg(image));
            QFile file(image);
            if (!file.open(QIODevice::ReadOnly))
                throw UsageError(QStringLiteral("cannot read cover %1: %2").arg(image, file.errorString()));
            request.cover = file.readAll();
            // Whatever is given here is embedded as the picture; an empty or
            // foreign file would replace a good cover with nothing usable.
            const QString mime = _image_mime(request.cover);
            if (mime != QLatin1String("image/png") && mime != QLatin1String("image/jpeg"))
                throw UsageError(QStringLiteral("cover %1 is not a PNG or JPEG image").arg(image));
        } else if (arg.startsWith(QLatin1String("--"))) {
            throw UsageError(QStringLiteral("unknown option '%1'").arg(arg));
        } else if (assignment.match(arg).hasMatch()) {
            reader.take();
            const QString key = arg.section(QLatin1Char('='), 0, 0);
            if (!TAG_KEYS().contains(key))
                throw UsageError(
                    QStringLiteral("unknown key '%1' (one of: %2)").arg(key, TAG_KEYS().join(QStringLiteral(", "))));
            request.values[key] = arg.section(QLatin1Char('='), 1);
        } else {
            reader.take();
            if (!request.values.empty())
                throw UsageError(QStringLiteral("paths go before KEY=VALUE, found '%1'").arg(arg));
            request.paths << arg;
        }
    }
    if (request.paths.isEmpty())
        throw UsageError(QStringLiteral("needs at least one PATH"));
    if (request.values.empty() && !cover_given)
        throw UsageError(QStringLiteral("nothing to change (give KEY=VALUE, --cover or --no-cover)"));
    return request;
}

int run_set(const QStringList& args, Io& io)
{
    const SetRequest request = parse_set(args);
    int status = kExitOk;
    for (const QString& path : editor_paths(request.paths)) {
        // Everything not named is written back as it is when the file's
        // turn comes: another writer's edit made meanwhile stays.
        const TagSaveResult result = update_tags(path, [&](TagRecord& record, Cover& cover) {
            const TagRecord before = record;
            for (const auto& [key, value] : request.values)
                record.insert(key, value);
            if (request.cover_change == SetRequest::CoverChange::Replace)
                cover = request.cover;
            else if (request.cover_change == SetRequest::CoverChange::Remove)
                cover.reset();
            // Read as the tag form and the CSV import read them: a value the
            // tag cannot hold fails the file rather than removing its rating,
            // date or tempo.
            return settle_typed_values(record, before);
        }, request.removal);
        io.out << path << ": " << shown_message(result) << "\n";
        if (!result.saved())
            status = kExitItemFailed;
    }
    return status;
}

int run_tags(const QStringList& args, Io& io)
{
    if (args.isEmpty())
        throw UsageError(QStringLiteral("needs 'show' or 'set'"));
    const QString action = args.first();
    const QStringList rest = args.mid(1);
    if (action == QLatin1String("show"))
        return run_show(rest, io);
    if (action == QLatin1String("set"))
        return run_set(rest, io);
    throw UsageError(QStringLiteral("unknown action '%1' (show or set)").arg(action));
}

const Registrar reg{{
    QStringLiteral("tags"),
    QStringLiteral("tags show [--pictures] PATH... | "
                   "tags set PATH... KEY=VALUE... [--cover IMAGE | --no-cover [front|back|all]]"),
    QStringLiteral("Show the tags of audio files as JSON, or change some of them in MP3 and WAV files."),
    QStringLiteral("A folder PATH stands for its audio files as the tag editor loads them.\n"
                   "show prints one JSON object per PATH, in the order given: \"path\", every field the file's tag\n"
                   "holds and \"cover\" with the cover's \"bytes\" and \"mime\", or null: the front cover, else a picture\n"
                   "of type \"other\" (as ffmpeg writes them), never a back cover. With --pictures also \"pictures\",\n"
                   "every picture's \"type\" (3 front cover, 4 back cover, 0 other ...), \"mime\" and \"description\" as\n"
                   "stored, and \"bytes\". For a file it cannot read, \"path\" and \"error\". --cover takes a PNG or JPEG\n"
                   "file of at most 20 MB.\n"
                   "set reads each file's tags and cover, changes only the fields named (KEY= empties one),\n"
                   "replaces the cover (--cover) or removes pictures when asked (--no-cover: the cover, every front\n"
                   "cover and every picture of type other; --no-cover back: every back cover; --no-cover all: every\n"
                   "picture), and writes the tag back.\n"
                   "Pictures not replaced or removed stay as they are, with type, description and MIME type. A changed\n"
                   "rating goes into every player's rating frame (POPM), an unchanged one leaves them all alone; a\n"
                   "changed or emptied bpm or key also removes the TXXX \"BPM\", \"INITIALKEY\" or \"KEY\" frames that\n"
                   "stood in for it. It prints \"PATH: RESULT\"\n"
                   "per file, RESULT being \"gespeichert\" on success, followed by the frames left out when an\n"
                   "ID3v2.4 tag held frames that ID3v2.3 cannot hold. Frames the fields and the cover do not use\n"
                   "(cue points, lyrics, identifiers, further pictures) are kept. Exit status 1 when any file was\n"
                   "not saved or, for show, could not be read.\n"
                   "rating takes 1 to 5 (also written 4.0 or 4,0) or nothing; any other value fails each file\n"
                   "with \"PATH: Bewertung „VALUE“ ungültig (erlaubt: 1–5)\" and writes nothing into it.\n"
                   "date takes YYYY, YYYY-MM-DD (also YYYY/MM/DD), DD.MM.YYYY, or MM/DD/YYYY and DD/MM/YYYY where\n"
                   "only one reading is a date; it is stored as YYYY-MM-DD. bpm takes a number above 0 up to 999\n"
                   "with up to two decimals (128,5 is 128.5). Any other date or bpm fails each file with its\n"
                   "reason and the accepted forms, and writes nothing into it.\n"
                   "--cover takes a PNG or JPEG image.\n"
                   "Keys: title artist album albumartist date tracknumber genre bpm key energy publisher composer\n"
                   "rating comment rg_gain rg_peak. A path that looks like KEY=VALUE can be given as ./PATH."),
    run_tags,
}};

} // namespace

} // namespace selvane::cli
