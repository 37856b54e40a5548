/*
 * Generates a repeatable set of small tagged MP3 files and times one rebuild of the tag editor's
 * list over such a set. A file's tags and gaps follow from its index alone, and its name from the
 * index and what the drive accepts, so kept_files can name the files of an earlier run without
 * opening them. make_files writes the same silent audio to each path and then has save_tags add
 * the record; kept_files wraps it and sets its mark last. rebuild works on a list and caches that
 * the caller owns.
 */
#include "collection.h"

#include "tags/tag_file.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <cstdio>

namespace selvane::bench {

namespace {

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz: 417 bytes a frame; all-zero side
// information decodes to silence, so readers find a real stream and duration.
QByteArray mpeg_frames(int n)
{
    QByteArray frame("\xFF\xFB\x90\x64", 4);
    frame.append(417 - 4, '\0');
    return frame.repeated(n);
}

// Index 6 has quotes and index 9 a colon, which path_for replaces where the drive refuses them. No
// entry here or in WORDS holds a slash: path_for leaves slashes alone, and one would point the
// file into a subdirectory that nobody creates.
const QStringList ARTISTS = {
    QStringLiteral("Андрей Волна"),     QStringLiteral("DJ Ñandú"),       QStringLiteral("Chloé Lumière"),
    QStringLiteral("Motörkraft"),       QStringLiteral("Зоя Сумерки"),    QStringLiteral("Kåre & Bjørn"),
    QStringLiteral("MC \"Big\" Škoda"), QStringLiteral("Dani Łukasz"),    QStringLiteral("Tiësto Jr."),
    QStringLiteral("Jürgen: Nachtzug"), QStringLiteral("Оксана Бит"),     QStringLiteral("Sébastien D'Or"),
    QStringLiteral("Ibiza Sun 🌞"),      QStringLiteral("Marek Dvořák"),   QStringLiteral("Ольга Техно"),
    QStringLiteral("Tokyo Drift Crew"),
};
const QStringList WORDS = {
    QStringLiteral("Night"), QStringLiteral("Тень"),  QStringLiteral("Rêve"),  QStringLiteral("Pulse"),
    QStringLiteral("Волна"), QStringLiteral("Sunrise"), QStringLiteral("Déjà"), QStringLiteral("Bass"),
    QStringLiteral("Город"), QStringLiteral("Groove"), QStringLiteral("Æther"), QStringLiteral("Techno"),
};
const QStringList GENRES = {QStringLiteral("Techno"), QStringLiteral("House"), QStringLiteral("Deep House"),
                            QStringLiteral("Drum & Bass"), QStringLiteral("Melodic Techno"), QStringLiteral("Trance")};
const QStringList MIXES = {QStringLiteral("Original Mix"), QStringLiteral("Extended Mix"), QStringLiteral("Dub"),
                           QStringLiteral("Remix")};

// Title or artist is left out now and then so that all three row colours occur.
TagRecord record_for(int i)
{
    const QString artist = ARTISTS[i % ARTISTS.size()];
    // Steps of 7 through 12 words reach each word, since 7 and 12 share no factor; the second word
    // moves on every 3 tracks and the mix every 5. Track 10 takes words 70 % 12 = 10 and 3 and mix
    // 2: "Æther Pulse (Dub)".
    const QString title = QStringLiteral("%1 %2 (%3)")
                              .arg(WORDS[(i * 7) % WORDS.size()], WORDS[(i / 3) % WORDS.size()],
                                   MIXES[(i / 5) % MIXES.size()]);
    // Tempo stays within 118 to 177 and the year within 1995 to 2025. The key's number and letter
    // both depend on i, so even numbers come with A and odd ones with B: track 0 is 1B, track 7 is
    // 8A.
    TagRecord r{{"album", QStringLiteral("%1 Vol. %2").arg(WORDS[i % WORDS.size()]).arg(i % 30 + 1)},
                {"date", QString::number(1995 + i % 31)},
                {"tracknumber", QString::number(i % 12 + 1)},
                {"genre", GENRES[i % GENRES.size()]},
                {"bpm", QString::number(118 + (i * 13) % 60)},
                {"key", QStringLiteral("%1%2").arg(i % 12 + 1).arg(i % 2 ? 'A' : 'B')},
                {"energy", QString::number(i % 10 + 1)},
                {"rating", QString::number(i % 6)},
                {"publisher", QStringLiteral("Records №%1").arg(i % 40)},
                {"comment", QStringLiteral("Set 2026 · %1").arg(i % 3 ? "warm-up" : "peak")}};
    // The five divisors are different primes, so gaps seldom coincide: track 17 lacks only the
    // artist, track 23 only the title, and both are missing at 0 and next at 391 (17 × 23). Track
    // 0 lacks all five fields.
    if (i % 23 != 0)
        r.insert("title", title);
    if (i % 17 != 0)
        r.insert("artist", artist);
    // And some without BPM, key or genre, so that the statistics count them.
    if (i % 19 == 0)
        r.remove("bpm");
    if (i % 29 == 0)
        r.remove("key");
    if (i % 31 == 0)
        r.remove("genre");
    return r;
}

// A FAT or exFAT drive refuses quotes, colons and a few more in names; a
// DJ's stick holds the names as the copying program changed them.
bool takes_any_name(const QString& dir)
{
    // The probe can only be created in a directory that exists. make_files relies on this too, as
    // it does not create the directory itself.
    QDir().mkpath(dir);
    const QString probe = QDir(dir).filePath(QStringLiteral(".probe \"name\": ?"));
    QFile f(probe);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.close();
    QFile::remove(probe);
    return true;
}

QString path_for(const QString& dir, int i)
{
    // Probed once per process, on the first directory passed in; later calls reuse that answer.
    static const bool any_name = takes_any_name(dir);
    // The five-digit index keeps names distinct when artist and word repeat. Track 6 is "MC "Big"
    // Škoda - Déjà 00006.mp3", with underscores for the quotes on a drive that refuses them.
    QString name = QStringLiteral("%1 - %2 %3.mp3")
                       .arg(ARTISTS[i % ARTISTS.size()], WORDS[(i * 7) % WORDS.size()])
                       .arg(i, 5, 10, QLatin1Char('0'));
    if (!any_name) {
        for (const QChar c : {u'"', u':', u'*', u'?', u'<', u'>', u'|', u'\\'})
            name.replace(c, QLatin1Char('_'));
    }
    return QDir(dir).filePath(name);
}

} // namespace

QStringList make_files(const QString& dir, int count)
{
    // 40 frames are 16,680 bytes, about one second of sound, shared by all the files.
    const QByteArray audio = mpeg_frames(40);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const TagRecord r = record_for(i);
        const QString path = path_for(dir, i);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(audio) != audio.size())
            return {};
        // Closing flushes the audio to disk before save_tags opens the file by its path.
        f.close();
        const TagSaveResult saved = save_tags(path, r, std::nullopt);
        if (!saved.saved()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(saved.message()));
            return {};
        }
        paths << path;
    }
    return paths;
}

// The files of an earlier --keep run when it wrote all of them (it leaves a
// mark after the last), else written anew.
QStringList kept_files(const QString& dir, int count)
{
    // The count is part of the mark's name, so a finished run of 1000 files does not pass for one
    // of 5000. A mark vouches for the files without a look at them: after a change to record_for
    // or path_for, a kept directory must be emptied.
    const QString mark = QDir(dir).filePath(QStringLiteral(".complete-%1").arg(count));
    if (QFile::exists(mark)) {
        QStringList paths;
        for (int i = 0; i < count; ++i)
            paths << path_for(dir, i);
        return paths;
    }
    QFile::remove(mark);
    if (!QDir().mkpath(dir))
        return {};
    QStringList paths = make_files(dir, count);
    QFile done(mark);
    // The size is tested first, so a failed run never gets as far as creating the mark.
    if (paths.size() != count || !done.open(QIODevice::WriteOnly))
        return {};
    return paths;
}

double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// `phases` must have room for three doubles. Each slot covers its own step, as the clock is
// restarted in between; building the view counts towards the first.
Shown rebuild(LoadedList& list, TagCache& tags, DurationCache& durations, double* phases)
{
    auto start = std::chrono::steady_clock::now();
    // As the page does it: one view per rebuild, its records and search text.
    const TagCache::RebuildView view = tags.rebuild_view();
    // Refers into `view`, which therefore has to live until the statistics are done.
    const TagSource& source = view.tags;
    list.apply_filter_sort(view.tags, view.search);
    if (phases)
        phases[0] = ms_since(start);
    start = std::chrono::steady_clock::now();
    Shown out;
    out.rows.reserve(list.shown().size());
    out.colours.reserve(list.shown().size());
    for (const QString& path : list.shown()) {
        out.rows << row_text(path, durations.duration(path));
        out.colours << row_colour_name(row_colour(source(path)));
    }
    if (phases)
        phases[1] = ms_since(start);
    start = std::chrono::steady_clock::now();
    // Runs over all loaded files, not the shown ones, so a filter does not shorten this step.
    out.stats = stats_text(list.files(), source);
    if (phases)
        phases[2] = ms_since(start);
    return out;
}

} // namespace selvane::bench
