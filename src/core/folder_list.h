#pragma once
// A folder's entries as QDir lists them with Files | Hidden | System: every
// entry that is not a folder (files, links to files, dangling links, other
// special files), hidden ones included, in no set order.
#include <QString>
#include <QStringList>

namespace selvane {

struct FolderFiles {
    // Each entry's path as QDirIterator spells it: the folder as given, one
    // '/', the name, which begins at name_at in every path.
    QStringList paths;
    qsizetype name_at = 0;
    // The entries whose names are not valid UTF-8 (a drive written by an
    // old Windows or Mac: "Caf\xE9.mp3"). Qt's decoding puts U+FFFD in place
    // of such bytes, and the path made of that names another file or none;
    // so they are not among `paths` but here, spelled as shown_name spells
    // them, for the caller to name as skipped. Never a path to open.
    QStringList undecodable;
};

FolderFiles list_folder_files(const QString& folder);

// A file name's bytes for the eye: valid UTF-8 as its characters, any other
// byte as "\xNN".
QString shown_name(const QByteArray& name);

} // namespace selvane
