#pragma once
// Brings the index up to date for a set of files and hands back what it
// holds of them: a file whose entry's stamp still holds (and that has the
// parts asked for) is not read; every other one is read, side by side, and
// its entry stored. Data in, data out: the readers are given, so the window,
// the command line and the tests decide what a "read" is.
#include "index/library_index.h"

#include <functional>

namespace selvane {

// How each part of an entry is read. `record` is always read; each of the
// others only when set, and an entry lacking a part that is set counts as
// stale.
struct IndexReaders {
    std::function<TagRecord(const QString& path)> record;
    std::function<CoverFacts(const QString& path)> cover;
    std::function<QString(const QString& path)> duration;
    std::function<QStringList(const QString& path)> audio;
    // The caller has the records of fresh files at hand (the tag cache):
    // fresh entries come back with an empty record, which saves decoding
    // them. Files read, and KeptFirst's outdated entries, keep theirs.
    bool records_at_hand = false;
};

// The readers of this program: read_tags, the size and type of the cover
// read_cover finds, the list's duration; `audio` is left unset (the File Info table
// sets its own).
IndexReaders default_index_readers();

// What refresh_index hands back and reads.
enum class RefreshMode {
    // Every stale or new file read and stored; every file's entry handed back.
    Entries,
    // Only the index brought up to date (scan, find): stale and new files
    // are read and stored, nothing fresh is read back from it.
    IndexOnly,
    // Nothing read: the fresh entries handed back, with the kept, outdated
    // entries of stale files, and `unread` naming every stale or new file for
    // a later Entries refresh (the window shows the list first).
    KeptFirst,
};

struct IndexRefresh {
    // Every given path that is a file, by the path as given; empty when the
    // entries were not wanted.
    QHash<QString, IndexedFile> files;
    // How many of the given paths are files.
    qsizetype present = 0;
    // Keys that had no entry, whose entry was stale, and whose files are
    // gone (in the given order, each once).
    QStringList added;
    QStringList changed;
    QStringList removed;
    // How many files were read.
    int reads = 0;
    // KeptFirst: the paths (as given) that were stale or new and not read.
    QStringList unread;
    // The files read whose entries were not stored (the index busy or
    // unusable, or the file changed while it was read), by the path as
    // given, in every mode: their rows, where there are any, are older than
    // the files, so whoever answers from the index answers these from here.
    QHash<QString, IndexedFile> unkept;
    // Whether every file read was stored and every gone entry dropped.
    bool kept = true;
};

// Refreshes the entries of `paths`. A path that is no file has no entry
// afterwards and is named in `removed` when it had one. With `folders`, the
// entries of files directly in each whose files are gone are dropped as well
// (a file renamed or deleted by another program). A file that changes while it is
// read is handed back as read but not stored. With an unusable index every
// file is read and nothing kept.
IndexRefresh refresh_index(LibraryIndex& index, const QStringList& paths, const IndexReaders& readers,
                           const QStringList& folders = {}, RefreshMode mode = RefreshMode::Entries);

// After this program saved a file's tags: its entry, if it has one, takes
// the new record, cover and stamp; the parts that come from the audio stay,
// as a save of the tags leaves the audio as it was. False when there was no
// entry or it could not be stored.
bool index_saved_file(LibraryIndex& index, const QString& path, const IndexReaders& readers);

// After this program moved or renamed a file: its entry, if it has one and
// it still held just before the move (`before`), moves to the new path with
// the file's new stamp (a rename changes the status-change time, a move to
// another drive the inode, neither the content). Otherwise the old entry is
// dropped and the file is read at the next refresh. False when nothing moved.
bool index_moved_file(LibraryIndex& index, const QString& from, const QString& to,
                      const std::optional<FileStamp>& before);

// This thread's connection to the default index, opened at first use and
// closed when the thread ends; null once the index is turned off for the
// process (the command line's --no-index) or when it cannot be opened.
LibraryIndex* thread_index();
void set_index_off(bool off);
bool index_off();

// Makes every save and every move of this process keep the index's entry of
// its file up to date (index_saved_file with the program's readers,
// index_moved_file), each thread through its own connection to `file`.
void keep_index_after_saves(const QString& file = default_index_file());

} // namespace selvane
