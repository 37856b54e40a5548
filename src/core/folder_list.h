#pragma once
// A folder's entries as QDir lists them with Files | Hidden | System: every
// entry that is not a folder (files, links to files, dangling links, other
// special files), hidden ones included, in no set order.
#include <QString>
#include <QStringList>

namespace selvane {

struct FolderFiles {
    // What makes a name a path, as QDirIterator spells it: the folder as
    // given with one '/' after it.
    QString prefix;
    QStringList names;
};

FolderFiles list_folder_files(const QString& folder);

} // namespace selvane
