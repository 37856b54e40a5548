#include "editor/logic/file_list.h"

#include "tags/tag_record.h"

#include "audio/loudness.h"
#include "core/folder_list.h"
#include "i18n/catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace selvane {

namespace {

// What QFileInfo::fileName() gives; elsewhere than on Windows (drive letters,
// both separators) without building a QFileInfo, which the filter would do
// for every file at every keystroke.
QString file_name_of(const QString& path)
{
#if defined(Q_OS_WIN)
    return QFileInfo(path).fileName();
#else
    return path.sliced(path.lastIndexOf(u'/') + 1);
#endif
}

// Whether the record's value is empty after trimming white space, without
// copying or trimming it (colours and statistics ask for every file).
bool blank(const TagRecord& record, const QString& key)
{
    const auto it = record.constFind(key);
    return it == record.cend() || QStringView(*it).trimmed().isEmpty();
}

// Which of bpm, key and genre the statistics count as missing.
std::array<bool, 3> lacks_of(const TagRecord& record)
{
    return {blank(record, QStringLiteral("bpm")), blank(record, QStringLiteral("key")),
            blank(record, QStringLiteral("genre"))};
}

// The fields of the number sorts, in the order of PreparedFile::numbers.
const std::array<QString, 4>& number_fields()
{
    static const std::array<QString, 4> fields{QStringLiteral("tracknumber"), QStringLiteral("bpm"),
                                               QStringLiteral("energy"), QStringLiteral("rating")};
    return fields;
}

// The prepared files behind `tags` when it is a PreparedSource.
PreparedFiles* prepared_files(const TagSource& tags)
{
    const auto* source = tags ? tags.target<PreparedSource>() : nullptr;
    return source ? source->files.get() : nullptr;
}

// Whether the query occurs in a value of the record, each lower-cased.
bool values_match(const TagRecord& record, const QString& query)
{
    return std::any_of(record.cbegin(), record.cend(),
                       [&query](const QString& v) { return v.toLower().contains(query); });
}

// Text keys compare in code-point order, as a plain text sort does; UTF-16
// order would put emoji before the last BMP letters.
// Code point order straight on UTF-16: the units agree with it except that
// surrogates (U+D800–U+DFFF, code points above U+FFFF) must come after
// U+E000–U+FFFF.
bool code_point_less(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* x = a.constData();
    const QChar* y = b.constData();
    // Names in a folder share long beginnings (artist, label): those are
    // passed four characters at a time.
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t u = 0;
        std::uint64_t v = 0;
        std::memcpy(&u, x + i, sizeof u);
        std::memcpy(&v, y + i, sizeof v);
        if (u != v)
            break;
    }
    for (; i < n; ++i) {
        if (x[i] == y[i])
            continue;
        const auto rank = [](QChar ch) {
            const unsigned c = ch.unicode();
            return c < 0xD800 ? c : c < 0xE000 ? c + 0x2000 : c - 0x800;
        };
        return rank(x[i]) < rank(y[i]);
    }
    return a.size() < b.size();
}

// The key of a text sort: lower-cased, compared by code point.
QString text_key(const QString& value)
{
    return value.toLower();
}

struct CodePointLess {
    bool operator()(const QString& a, const QString& b) const { return code_point_less(a, b); }
};

struct SortSpec {
    QString field; // tag key; empty for the file name
    bool number = false;
    bool descending = false;
};

std::optional<SortSpec> spec_of(SortOption option)
{
    switch (option) {
    case SortOption::NameAsc:
        return SortSpec{{}, false, false};
    case SortOption::NameDesc:
        return SortSpec{{}, false, true};
    case SortOption::Title:
        return SortSpec{QStringLiteral("title")};
    case SortOption::Artist:
        return SortSpec{QStringLiteral("artist")};
    case SortOption::Album:
        return SortSpec{QStringLiteral("album")};
    case SortOption::AlbumArtist:
        return SortSpec{QStringLiteral("albumartist")};
    case SortOption::YearAsc:
        return SortSpec{QStringLiteral("date"), false, false};
    case SortOption::YearDesc:
        return SortSpec{QStringLiteral("date"), false, true};
    case SortOption::TrackAsc:
        return SortSpec{QStringLiteral("tracknumber"), true, false};
    case SortOption::TrackDesc:
        return SortSpec{QStringLiteral("tracknumber"), true, true};
    case SortOption::Genre:
        return SortSpec{QStringLiteral("genre")};
    case SortOption::BpmAsc:
        return SortSpec{QStringLiteral("bpm"), true, false};
    case SortOption::BpmDesc:
        return SortSpec{QStringLiteral("bpm"), true, true};
    case SortOption::Key:
        return SortSpec{QStringLiteral("key")};
    case SortOption::EnergyAsc:
        return SortSpec{QStringLiteral("energy"), true, false};
    case SortOption::EnergyDesc:
        return SortSpec{QStringLiteral("energy"), true, true};
    case SortOption::RatingAsc:
        return SortSpec{QStringLiteral("rating"), true, false};
    case SortOption::RatingDesc:
        return SortSpec{QStringLiteral("rating"), true, true};
    case SortOption::Comment:
        return SortSpec{QStringLiteral("comment")};
    case SortOption::Camelot:
        return std::nullopt;
    }
    return std::nullopt;
}

// Sorts `files` stably by a key computed once per file.
template <typename Key, typename Less = std::less<Key>>
QStringList stable_sorted(const QStringList& files, bool descending, const std::function<Key(const QString&)>& key_of)
{
    std::vector<std::pair<Key, qsizetype>> keyed;
    keyed.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i)
        keyed.emplace_back(key_of(files.at(i)), i);
    const Less less;
    const auto before = [descending, &less](const auto& a, const auto& b) {
        return descending ? less(b.first, a.first) : less(a.first, b.first);
    };
    // A folder comes listed by name: the usual sort finds it in order
    // after one look at each neighbour.
    if (!std::is_sorted(keyed.begin(), keyed.end(), before))
        std::stable_sort(keyed.begin(), keyed.end(), before);
    QStringList out;
    out.reserve(files.size());
    for (const auto& k : keyed)
        out << files.at(k.second);
    return out;
}

} // namespace

const QStringList& SORT_OPTION_KEYS()
{
    static const QStringList keys{
        QStringLiteral("sort_name_asc"),    QStringLiteral("sort_name_desc"),  QStringLiteral("sort_title"),
        QStringLiteral("sort_artist"),      QStringLiteral("sort_album"),      QStringLiteral("sort_albumartist"),
        QStringLiteral("sort_year_asc"),    QStringLiteral("sort_year_desc"),  QStringLiteral("sort_track_asc"),
        QStringLiteral("sort_track_desc"),  QStringLiteral("sort_genre"),      QStringLiteral("sort_bpm_asc"),
        QStringLiteral("sort_bpm_desc"),    QStringLiteral("sort_key"),        QStringLiteral("sort_energy_asc"),
        QStringLiteral("sort_energy_desc"), QStringLiteral("sort_rating_asc"), QStringLiteral("sort_rating_desc"),
        QStringLiteral("sort_comment"),     QStringLiteral("sort_camelot"),
    };
    return keys;
}

QStringList sort_option_texts()
{
    QStringList texts;
    for (const QString& key : SORT_OPTION_KEYS())
        texts << _(key);
    return texts;
}

std::optional<SortOption> sort_option_from_text(const QString& shown)
{
    const qsizetype i = sort_option_texts().indexOf(shown);
    if (i < 0)
        return std::nullopt;
    return static_cast<SortOption>(i);
}

QStringList scan_id3_folder(const QString& folder, Qt::CaseSensitivity cs, QStringList* skipped)
{
    QStringList endings;
    for (const QString& ext : AUDIO_EXTS())
        endings << QLatin1Char('.') + ext.toLower() << QLatin1Char('.') + ext.toUpper();
    const bool fold = cs == Qt::CaseInsensitive;
    // The directory is read as it lies on disk and sorted by code point.
    // One folder: the paths differ only in their names, so where letter case
    // counts they are their own sort keys; elsewhere each name's lower-cased
    // form is made once (a folder of tens of thousands of files is compared
    // some twenty times per file).
    FolderFiles listing = list_folder_files(folder);
    const auto name_of = [&](const QString& path) { return QStringView(path).sliced(listing.name_at); };
    const auto loaded = [&](QStringView name) {
        if (is_work_file_name(name))
            return false;
        return std::any_of(endings.cbegin(), endings.cend(),
                           [&](const QString& ending) { return name.endsWith(ending, cs); });
    };
    QStringList paths;
    paths.reserve(listing.paths.size());
    for (QString& path : listing.paths) {
        if (loaded(name_of(path)))
            paths << std::move(path);
    }
    // Their endings are ASCII and spelled as on disk.
    for (const QString& shown : std::as_const(listing.undecodable)) {
        if (skipped && loaded(name_of(shown)))
            *skipped << shown;
    }
    if (!fold) {
        std::sort(paths.begin(), paths.end(), code_point_less);
        return paths;
    }
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(std::size_t(paths.size()));
    for (QString& path : paths)
        keyed.emplace_back(name_of(path).toString().toLower(), std::move(path));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return code_point_less(a.first, b.first); });
    paths.clear();
    for (auto& [key, path] : keyed)
        paths << std::move(path);
    return paths;
}

QStringList id3_sources(const QStringList& paths, QStringList* skipped)
{
    QStringList files;
    for (const QString& p : paths)
        files += QFileInfo(p).isDir() ? scan_id3_folder(p, platform_name_case(), skipped) : QStringList{p};
    return files;
}

QStringList id3_start_files(const QStringList& paths)
{
    QStringList existing;
    for (const QString& p : paths) {
        const QFileInfo info(p);
        if (info.exists())
            existing << info.absoluteFilePath();
    }
    return id3_sources(existing);
}

SourceSummary source_summary(const QStringList& files)
{
    if (files.isEmpty())
        return {_(QStringLiteral("id3_src_no_files_found")), false};
    QStringList folders;
    for (const QString& f : files) {
        const QString parent = QFileInfo(f).path();
        if (!folders.contains(parent))
            folders << parent;
    }
    const QString loc = folders.size() == 1
                            ? QDir::toNativeSeparators(folders.front())
                            : _(QStringLiteral("id3_src_multi_folders"), {{QStringLiteral("n"), folders.size()}});
    return {_(QStringLiteral("id3_src_summary"), {{QStringLiteral("n"), files.size()}, {QStringLiteral("loc"), loc}}),
            true};
}

QString search_text(const TagRecord& record)
{
    // Lower-cased once as a whole, which maps each character as it would
    // value by value, in one allocation instead of one per value.
    qsizetype size = 0;
    for (const QString& v : record)
        size += v.size() + 1;
    QString text;
    text.reserve(size);
    for (const QString& v : record) {
        text += v;
        text += QChar(0);
    }
    return std::move(text).toLower();
}

PreparedFile prepare_file(const QString& path, TagRecord record)
{
    PreparedFile file;
    file.lower_name = file_name_of(path).toLower();
    file.search = search_text(record);
    file.lacks = lacks_of(record);
    for (std::size_t i = 0; i < file.numbers.size(); ++i)
        file.numbers[i] = sort_number(record.value(number_fields()[i]));
    file.record = std::move(record);
    return file;
}

QStringList filter_files(const QStringList& files, const QString& filter, const TagSource& tags,
                         const SearchSource& search)
{
    if (filter.isEmpty())
        return files;
    const QString query = filter.toLower();
    // The separator in the search text would let such a query span values.
    const bool spans = query.contains(QChar(0));
    PreparedFiles* prepared = prepared_files(tags);
    QStringList out;
    for (const QString& path : files) {
        bool pass = false;
        if (prepared) {
            const PreparedFile& file = prepared->at(path);
            pass = file.lower_name.contains(query) ||
                   (spans ? values_match(file.record, query) : file.search.contains(query));
        } else {
            pass = file_name_of(path).toLower().contains(query);
            if (!pass && search && !spans)
                pass = search(path).contains(query);
            else if (!pass)
                pass = values_match(tags(path), query);
        }
        if (pass)
            out << path;
    }
    return out;
}

double sort_number(const QString& text)
{
    // A tempo another program wrote with a decimal comma ("128,5") sorts as
    // the number it is.
    const QString held = _tempo_as_held(text);
    bool ok = false;
    const double v = (held.isEmpty() ? text.trimmed() : held).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QStringList sort_files(const QStringList& files, SortOption option, const TagSource& tags)
{
    const std::optional<SortSpec> spec = spec_of(option);
    if (!spec)
        return files;
    PreparedFiles* prepared = prepared_files(tags);
    if (spec->field.isEmpty()) {
        return stable_sorted<QString, CodePointLess>(files, spec->descending, [&](const QString& p) {
            return prepared ? prepared->at(p).lower_name : text_key(file_name_of(p));
        });
    }
    const QString field = spec->field;
    if (spec->number) {
        const auto& fields = number_fields();
        const auto slot = std::size_t(std::find(fields.cbegin(), fields.cend(), field) - fields.cbegin());
        if (prepared && slot < fields.size()) {
            return stable_sorted<double>(files, spec->descending,
                                         [&](const QString& p) { return prepared->at(p).numbers[slot]; });
        }
        return stable_sorted<double>(files, spec->descending,
                                     [&](const QString& p) { return sort_number(tags(p).value(field)); });
    }
    return stable_sorted<QString, CodePointLess>(files, spec->descending, [&](const QString& p) {
        return text_key(prepared ? prepared->at(p).record.value(field) : tags(p).value(field));
    });
}

QStringList shown_files(const QStringList& loaded, const QString& filter, SortOption option, const TagSource& tags,
                        const SearchSource& search)
{
    return sort_files(filter_files(loaded, filter, tags, search), option, tags);
}

QString row_text(const QString& path, const QString& duration)
{
    QString text = QStringLiteral("  ") + file_name_of(path);
    if (!duration.isEmpty())
        text += QStringLiteral("  [") + duration + QLatin1Char(']');
    return text;
}

RowColour row_colour(const TagRecord& tags)
{
    const int present = int(!blank(tags, QStringLiteral("title"))) + int(!blank(tags, QStringLiteral("artist")));
    return present == 2 ? RowColour::Complete : present == 1 ? RowColour::Partial : RowColour::Missing;
}

QString row_colour_name(RowColour colour)
{
    switch (colour) {
    case RowColour::Complete:
        return QStringLiteral("#000000");
    case RowColour::Partial:
        return QStringLiteral("#1E55BB");
    case RowColour::Missing:
        break;
    }
    return QStringLiteral("#CC2200");
}

QString stats_text(const QStringList& loaded, const TagSource& tags)
{
    if (loaded.isEmpty())
        return {};
    const QStringList part_keys{QStringLiteral("stats_no_bpm"), QStringLiteral("stats_no_key"),
                                QStringLiteral("stats_no_genre")};
    PreparedFiles* prepared = prepared_files(tags);
    int missing[3] = {0, 0, 0};
    for (const QString& path : loaded) {
        const std::array<bool, 3> lacks = prepared ? prepared->at(path).lacks : lacks_of(tags(path));
        for (int i = 0; i < 3; ++i)
            missing[i] += lacks[i] ? 1 : 0;
    }
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        if (missing[i] > 0)
            parts << _(part_keys.at(i), {{QStringLiteral("n"), missing[i]}});
    }
    const QString summary =
        parts.isEmpty() ? _(QStringLiteral("stats_all_filled")) : parts.join(QStringLiteral("  \u00B7  "));
    return _(QStringLiteral("stats_summary"),
             {{QStringLiteral("n"), loaded.size()}, {QStringLiteral("summary"), summary}});
}

QString batch_status_text(qsizetype count)
{
    if (count == 0)
        return _(QStringLiteral("batch_status_no_files"));
    return _(QStringLiteral("batch_status_ready"), {{QStringLiteral("n"), count}});
}

int nav_target(int row_count, int selected, int active, bool up)
{
    if (row_count <= 0)
        return -1;
    const int start = std::clamp(selected >= 0 ? selected : active, 0, row_count - 1);
    return std::clamp(start + (up ? -1 : 1), 0, row_count - 1);
}

} // namespace selvane
