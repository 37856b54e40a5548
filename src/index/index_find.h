#pragma once
// `find` over a set of files: the library index brought up to date for them
// and asked, and whatever it cannot answer truly answered from the files.
#include "index/index_refresh.h"

namespace selvane {

struct FindResult {
    // The index keys of the matching files, in the order of the files.
    QStringList matched;
    // What bringing the index up to date did.
    IndexRefresh refresh;
    // How many files were judged by what was read of them rather than by
    // their rows: those whose entries could not be stored, or every file
    // when the rows could not be read.
    qsizetype judged_directly = 0;
};

// The files among `files` that meet `query`. The entries are refreshed
// first (RefreshMode::IndexOnly, with `folders` as refresh_index takes them).
// A row that could not be brought up to date is never an answer: the file
// read in the refresh answers for itself, and when the rows cannot be read
// at all (an unusable index), every file is read and judged.
FindResult find_files(LibraryIndex& index, const QStringList& files, const IndexQuery& query,
                      const IndexReaders& readers, const QStringList& folders = {});

} // namespace selvane
