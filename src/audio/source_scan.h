#pragma once

#include "core/file_meta.h" // is_partial_output_name, for the scans

#include <QString>
#include <QStringList>

namespace selvane {

// The last extension of a file name with its dot (".wav"), empty when there
// is none; a name that only begins with a dot (".wav") has none.
QString file_suffix(const QString& file_name);
// The file name without that extension.
QString file_stem(const QString& file_name);

// Whether an extension is matched with or without regard to case; the
// platform's own rule by default (case ignored on Windows only). Where case
// counts, an extension still matches in lower and in upper case (".wav" and
// ".WAV", not ".Wav"), as the tag editor's scan finds them.
Qt::CaseSensitivity platform_name_case();

// The normalisation page's folder scan: the files directly in `folder` whose
// names end in one of NORM_EXTS (dot files included, this program's work files not),
// sorted by path. Such files whose names are not valid UTF-8 are left out
// and named in `skipped`, when given (see FolderFiles::undecodable).
QStringList scan_norm_folder(const QString& folder, Qt::CaseSensitivity cs = platform_name_case(),
                             QStringList* skipped = nullptr);

// The conversion page's folder scan: names ending in "." plus one of
// AUDIO_EXTS, without duplicates or this program's work files, sorted by file name in
// lower case; `skipped` as for scan_norm_folder.
QStringList scan_conv_folder(const QString& folder, Qt::CaseSensitivity cs = platform_name_case(),
                             QStringList* skipped = nullptr);

} // namespace selvane
