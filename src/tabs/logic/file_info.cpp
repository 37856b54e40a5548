/*
 * Turns each listed file into ten display strings and keeps the resulting rows sorted. The audio
 * cells are read from the file or taken from the library index, then joined with the tag record
 * and the size to make a row. Sorting works on the finished strings: numeric cells are parsed back
 * into numbers, so the helpers that format a cell and cell_number, which parses it, have to change
 * together. A refresh fills the rows in parallel and then applies the stored sort again.
 */
#include "tabs/logic/file_info.h"

#include "audio/pcm_stream.h"
#include "core/parallel.h"
#include "i18n/catalogue.h"
#include "index/index_refresh.h"
#include "tags/general_reader.h"
#include "tags/mp3_duration.h"
#include "tags/mp4_bitrate.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sndfile.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>

#include <algorithm>
#include <cmath>

namespace selvane {

namespace {

// Stands for an unknown value. It is also compared against: info_sort_key puts such cells in the
// last group, and info_audio_cells takes it as the sign that a bit rate is still wanted.
const QString DASH = QStringLiteral("—");

// Relies on the order of InfoColumn: everything from the sample rate to BPM is numeric, and kbps
// stands apart because the key column, which is text, lies between. A column added inside that
// range becomes numeric too.
bool numeric_column(int column)
{
    return (column >= InfoSampleRate && column <= InfoBpm) || column == InfoKbps;
}

// The short name of libsndfile's container format, as its Python binding
// names them.
QString container_name(int format)
{
    // The format word holds the container and the sample encoding in separate bits; unmasked, a 16
    // bit WAV would match none of these cases.
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
        return QStringLiteral("WAV");
    case SF_FORMAT_WAVEX:
        return QStringLiteral("WAVEX");
    case SF_FORMAT_RF64:
        return QStringLiteral("RF64");
    case SF_FORMAT_W64:
        return QStringLiteral("W64");
    case SF_FORMAT_AIFF:
        return QStringLiteral("AIFF");
    case SF_FORMAT_AU:
        return QStringLiteral("AU");
    case SF_FORMAT_FLAC:
        return QStringLiteral("FLAC");
    case SF_FORMAT_OGG:
        return QStringLiteral("OGG");
    case SF_FORMAT_CAF:
        return QStringLiteral("CAF");
    case SF_FORMAT_MPEG:
        return QStringLiteral("MP3");
    default:
        break;
    }
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) == 0 && info.extension)
        return QString::fromLatin1(info.extension).toUpper();
    return DASH;
}

// The bit depth: the size that starts libsndfile's name of the sample
// encoding ("16 bit ALAC" gives "16 bit"); the encodings named by kind get
// theirs. A lossy encoding (MPEG, Vorbis, Opus, ADPCM, GSM) stores no samples
// of a size, so it has none.
QString depth_text(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return QStringLiteral("8 bit");
    case SF_FORMAT_PCM_16:
        return QStringLiteral("16 bit");
    case SF_FORMAT_PCM_24:
        return QStringLiteral("24 bit");
    case SF_FORMAT_PCM_32:
        return QStringLiteral("32 bit");
    case SF_FORMAT_FLOAT:
        return QStringLiteral("32 bit float");
    case SF_FORMAT_DOUBLE:
        return QStringLiteral("64 bit float");
    default:
        break;
    }
    SF_FORMAT_INFO info{};
    info.format = format & SF_FORMAT_SUBMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) != 0 || !info.name)
        return DASH;
    // Anchored at the start, so a size further on in the name does not count and the result is the
    // dash.
    static const QRegularExpression size(QStringLiteral("^\\d+ bit\\b"));
    const auto m = size.match(QString::fromLatin1(info.name));
    return m.hasMatch() ? m.captured() : DASH;
}

// "44.1 kHz", "48 kHz", "22.05 kHz": the rate exactly, without zeros after
// its last digit.
QString khz(int rate)
{
    // Dividing by 1000.0 keeps the fraction: 44100 gives 44.1, where whole-number division would
    // give 44. Nine significant digits are enough for every rate below 1,000,000,000 Hz.
    return rate > 0 ? QStringLiteral("%1 kHz").arg(QString::number(rate / 1000.0, 'g', 9)) : DASH;
}

QString kbps_text(int kbps)
{
    return kbps > 0 ? QStringLiteral("%1 kbps").arg(kbps) : DASH;
}

QString count_or_dash(int n)
{
    return n > 0 ? QString::number(n) : DASH;
}


// The leading number of a cell ("44 kHz" gives 44), none when it has none.
std::optional<double> leading_number(const QString& cell)
{
    bool ok = false;
    const double v = cell.section(QLatin1Char(' '), 0, 0).toDouble(&ok);
    return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Reads a displayed cell back as a number for sorting. None sends the cell to the group behind all
// numbers.
std::optional<double> cell_number(int column, const QString& cell)
{
    switch (column) {
    case InfoBitDepth: {
        static const QRegularExpression digits(QStringLiteral("\\d+"));
        const auto m = digits.match(cell);
        // "32 bit float" gives 32 and so ties with "32 bit". A cell without digits counts as 0
        // here, not as none, and therefore stays among the numbers.
        return m.hasMatch() ? m.captured().toDouble() : 0.0;
    }
    case InfoChannels: {
        bool ok = false;
        const int v = cell.toInt(&ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    }
    case InfoDuration: {
        const QStringList parts = cell.split(QLatin1Char(':'));
        bool ok_m = false;
        bool ok_s = false;
        const int m = parts.value(0).toInt(&ok_m);
        const int s = parts.value(1).toInt(&ok_s);
        // Exactly two parts are accepted: "3:25" gives 3 * 60 + 25 = 205, while "1:02:03" gives
        // none. For a cell without a colon, value(1) is an empty string, which toInt refuses.
        if (parts.size() != 2 || !ok_m || !ok_s)
            return std::nullopt;
        return m * 60.0 + s;
    }
    case InfoSize: {
        // In KB: "1.2 MB", "980 KB", and below a KB the bytes in the
        // interface language's unit ("900 B").
        const auto v = leading_number(cell);
        if (!v)
            return std::nullopt;
        // Everything after the first space is the unit. "1.2 MB" becomes 1228.8 and "900 B" about
        // 0.88, so both compare correctly with "980 KB". Any unit but MB and KB counts as bytes,
        // which avoids a comparison with translated text.
        const QString unit = cell.section(QLatin1Char(' '), 1);
        if (unit == QLatin1String("MB"))
            return *v * 1024;
        return unit == QLatin1String("KB") ? *v : *v / 1024;
    }
    case InfoBpm: {
        bool ok = false;
        // This text comes from a tag and can hold anything, so the whole cell must be a number:
        // "128 BPM" gives none, although leading_number would take 128 from it.
        const double v = cell.trimmed().toDouble(&ok);
        return ok && std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
    }
    default:
        return leading_number(cell);
    }
}

} // namespace

QStringList info_column_titles()
{
    // The order must match InfoColumn, because headings() uses the sorted column as an index into
    // this list.
    return {_(QStringLiteral("info_col_filename")),   _(QStringLiteral("info_col_format")),
            _(QStringLiteral("info_col_samplerate")), _(QStringLiteral("info_col_bitdepth")),
            _(QStringLiteral("info_col_channels")),   _(QStringLiteral("info_col_duration")),
            _(QStringLiteral("info_col_size")),       QStringLiteral("BPM"),
            _(QStringLiteral("info_col_key")),        QStringLiteral("kbps")};
}

QString size_text(qint64 bytes)
{
    // A file of 900 bytes is not "0 KB".
    if (bytes < 1024)
        return _(QStringLiteral("info_size_bytes"), {{QStringLiteral("n"), bytes}});
    // Whole KB, rounded down: 1048575 bytes give "1023 KB" and 1048576 give "1.0 MB".
    const qint64 k = bytes / 1024;
    if (k < 1024)
        return QStringLiteral("%1 KB").arg(k);
    return QStringLiteral("%1 MB").arg(static_cast<double>(k) / 1024.0, 0, 'f', 1);
}

QStringList info_audio_cells(const QString& path)
{
    InfoCells c;
    const QFileInfo fi(path);
    const QString by_extension = file_suffix(fi.fileName()).mid(1).toUpper();
    // The other cells start empty, and a format cell still empty after the libsndfile attempt
    // means that the file did not open there.
    c[InfoKbps] = DASH;
    // An MP3's time and rate from its own frames: readers estimate a VBR
    // file without Xing header from its first frame, trust the header of a
    // file cut short, and take a CBR file's bytes over its time for its rate.
    const std::optional<Mp3Stream> mp3 =
        path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive) ? mp3_stream(path) : std::nullopt;
    // Keeps the last step from opening the file with TagLib a second time when the first attempt
    // already gave no bit rate.
    bool taglib_tried = false;
    {
        const SoundInput input(path);
        if (input.get()) {
            c[InfoFormat] = container_name(input.format());
            c[InfoSampleRate] = khz(input.rate());
            c[InfoBitDepth] = depth_text(input.format());
            c[InfoChannels] = count_or_dash(input.channels());
            // The rate is checked first because it is the divisor.
            c[InfoDuration] = input.rate() > 0 ? _format_duration(double(input.frames() / input.rate())) : DASH;
        }
    }
    if (c[InfoFormat].isEmpty()) {
        c[InfoFormat] = by_extension;
        c[InfoBitDepth] = DASH;
        const TagLib::FileRef ref = _taglib_open(path, true);
        taglib_tried = true;
        if (!ref.isNull() && ref.audioProperties()) {
            const TagLib::AudioProperties* p = ref.audioProperties();
            c[InfoSampleRate] = khz(p->sampleRate());
            c[InfoChannels] = count_or_dash(p->channels());
            // A negative length is raised to 0, and the division drops the part of a second:
            // 205900 ms counts as 205 s.
            c[InfoDuration] = _format_duration(std::max(0, p->lengthInMilliseconds()) / 1000);
            c[InfoKbps] = kbps_text(p->bitrate());
        } else {
            c[InfoSampleRate] = c[InfoChannels] = c[InfoDuration] = DASH;
        }
    }
    const std::optional<int> mp4_kbps = mp4_audio_path(path) ? mp4_average_kbps(path) : std::nullopt;
    // Comes after both readers so that the values from the MP3's frames replace theirs. The order
    // of the branches is the order of preference for the bit rate: MP3 frames, the MP4 average,
    // then TagLib.
    if (mp3) {
        c[InfoDuration] = _format_duration(mp3->seconds);
        c[InfoKbps] = kbps_text(mp3->kbps);
    } else if (mp4_kbps) {
        // TagLib rounds an MP4's declared rate up by one (128000 gives 129).
        c[InfoKbps] = kbps_text(*mp4_kbps);
    } else if (c[InfoKbps] == DASH && !taglib_tried) {
        const TagLib::FileRef ref = _taglib_open(path, true);
        if (!ref.isNull() && ref.audioProperties())
            c[InfoKbps] = kbps_text(ref.audioProperties()->bitrate());
    }
    // The list carries no column numbers. info_cells_of unpacks it by position with the same
    // AUDIO_COLUMNS, so a changed order there would misplace the cells of lists already kept in
    // the index.
    QStringList audio;
    for (const int column : AUDIO_COLUMNS)
        audio << c[std::size_t(column)];
    return audio;
}

// Opens no file; the name is cut from the path alone. That lets refresh use it for rows that must
// not be read.
InfoCells info_cells_of(const QString& path, const QStringList& audio, const TagRecord& record, qint64 size)
{
    InfoCells c;
    c[InfoFilename] = QFileInfo(path).fileName();
    // A list that is too short, or empty for a file without audio cells, gives dashes in the
    // missing places.
    for (std::size_t i = 0; i < AUDIO_COLUMNS.size(); ++i)
        c[std::size_t(AUDIO_COLUMNS[i])] = audio.value(qsizetype(i), DASH);
    const QString bpm = record.value(QStringLiteral("bpm"));
    const QString key = record.value(QStringLiteral("key"));
    c[InfoBpm] = bpm.isEmpty() ? DASH : bpm;
    c[InfoKey] = key.isEmpty() ? DASH : key;
    // Zero is a real size and is shown in bytes; only a negative one means unknown.
    c[InfoSize] = size >= 0 ? size_text(size) : DASH;
    return c;
}

InfoCells info_cells(const QString& path, const TagSource& tags)
{
    const QStringList audio = info_audio_cells(path);
    const QFileInfo fi(path);
    // QFileInfo reports size 0 for a missing file, so existence is asked separately to tell it
    // from an empty one.
    return info_cells_of(path, audio, tags(path), fi.exists() ? fi.size() : -1);
}

bool InfoSortKey::operator<(const InfoSortKey& o) const
{
    if (group != o.group)
        return group < o.group;
    if (number != o.number)
        return number < o.number;
    // Compares by code point. QString's own comparison goes by UTF-16 units and would put
    // characters beyond U+FFFF before some of those below it.
    return text.toStdU32String() < o.text.toStdU32String();
}

// In the BPM column "120", "fast" and the dash get groups 0, 1 and 2, so they never compare by
// number or text with one another.
InfoSortKey info_sort_key(int column, const QString& cell)
{
    if (cell.isEmpty() || cell == DASH)
        return {2, 0, {}};
    if (!numeric_column(column))
        return {0, 0, cell.toLower()};
    if (const auto v = cell_number(column, cell))
        return {0, *v, {}};
    return {1, 0, cell.toLower()};
}

void InfoTable::refresh(const QStringList& files, const TagSource& tags, LibraryIndex* index, bool read_files)
{
    refreshed_ = true;
    // Sized before the loops start, so each worker writes only its own element and needs no lock;
    // the vector must not grow while they run.
    rows_.assign(std::size_t(files.size()), {});
    if (index) {
        IndexReaders readers = default_index_readers();
        readers.record = tags;
        // The index reads audio through the same function as a direct read, so a row looks the
        // same whichever way its cells came.
        readers.audio = info_audio_cells;
        // The tags come from `tags`, which has them in memory; the index's
        // copies are not decoded again.
        readers.records_at_hand = read_files;
        const IndexRefresh fresh =
            refresh_index(*index, files, readers, {}, read_files ? RefreshMode::Entries : RefreshMode::KeptFirst);
        parallel_for(files.size(), [&](qsizetype i) {
            const QString& path = files.at(i);
            // The result is const and only looked up, so the workers can share it without a lock.
            const auto it = fresh.files.constFind(path);
            const bool held = it != fresh.files.cend();
            if (!read_files) {
                // Nothing opened: what the index holds, outdated or not, and
                // blanks for a file it does not know, until it is read.
                rows_[std::size_t(i)] = {path, info_cells_of(path, held && it->audio ? *it->audio : QStringList(),
                                                             held ? it->record : TagRecord(),
                                                             held ? it->stamp.size : -1)};
                return;
            }
            // With audio cells in the index only the tags are asked for, and the size comes from
            // the index's stamp. Otherwise the file is read directly.
            rows_[std::size_t(i)] = {path, !held || !it->audio
                                               ? info_cells(path, tags)
                                               : info_cells_of(path, *it->audio, tags(path), it->stamp.size)};
        });
    } else {
        // Every row opens its file with libsndfile and TagLib: side by side.
        parallel_for(files.size(), [&](qsizetype i) {
            rows_[std::size_t(i)] = {files.at(i), info_cells(files.at(i), tags)};
        });
    }
    // Without toggle the direction stays as it was; a toggle here would flip the table at every
    // refresh. With no column chosen yet, the rows keep the list's order.
    if (sort_col_)
        sort(*sort_col_, false);
}

void InfoTable::sort(int column, bool toggle)
{
    if (column < 0 || column >= INFO_COLUMNS)
        return;
    // Must run before sort_col_ is replaced, since it compares the click with the previous column.
    if (toggle)
        sort_rev_ = sort_col_ == column ? !sort_rev_ : false;
    sort_col_ = column;
    // Each key is built once and paired with its row's position, so cells are not parsed again at
    // every comparison and whole rows are not moved about during the sort.
    std::vector<std::pair<InfoSortKey, qsizetype>> keyed;
    keyed.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i)
        keyed.emplace_back(info_sort_key(column, rows_[i].cells[column]), qsizetype(i));
    // Descending order swaps the operands, which leaves equal rows in their earlier order in both
    // directions. It also turns the groups round, so cells with a dash come first.
    const bool rev = sort_rev_;
    std::stable_sort(keyed.begin(), keyed.end(),
                     [rev](const auto& a, const auto& b) { return rev ? b.first < a.first : a.first < b.first; });
    std::vector<InfoRow> sorted;
    sorted.reserve(rows_.size());
    for (const auto& k : keyed)
        sorted.push_back(rows_[std::size_t(k.second)]);
    // The next sort starts from this order, so rows equal in a new column stay arranged by the
    // previous one.
    rows_ = std::move(sorted);
}

QStringList InfoTable::headings() const
{
    QStringList titles = info_column_titles();
    // The index is within the list because sort() stores no column outside the range.
    if (sort_col_)
        titles[*sort_col_] += sort_rev_ ? QStringLiteral(" ▼") : QStringLiteral(" ▲");
    return titles;
}

QString InfoTable::status() const
{
    // An empty table alone cannot tell a list never loaded from a loaded list without files, hence
    // the separate flag.
    if (!refreshed_)
        return _(QStringLiteral("info_status_hint"));
    if (rows_.empty())
        return _(QStringLiteral("info_status_no_files"));
    return _(QStringLiteral("info_status_loaded"), {{QStringLiteral("n"), qsizetype(rows_.size())}});
}

} // namespace selvane
