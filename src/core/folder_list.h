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
};

FolderFiles list_folder_files(const QString& folder);

} // namespace selvane
