#pragma once
// The per-file lines of the tools that write tags (analyse all, ReplayGain,
// CSV import, genre normalisation, set for all, tag all, cover all), shared
// by the window's log and the command line: a success carries what the
// writer had to say beyond "gespeichert", a failure names its reason.
#include "tags/tag_file.h"

#include <QString>

namespace selvane {

// The writer's result as the user reads it, in the current language. The
// fixed German texts of TagSaveResult stay the values callers compare
// (saved(), SAVED_TEXT); these are only for showing. A text the writer did
// not fix (a system's reason) is shown as it came.
QString shown_result_text(const QString& text);
// The note on frames left out, " – … ID3v2.3 …: RVA2", or empty.
QString shown_note(const TagSaveResult& result);
// The shown result text followed by the shown note: what message() says.
QString shown_message(const TagSaveResult& result);

// A tool's ✓ line (with or without its line break) with the writer's shown
// note put at its end, before the line break: "  ✓ a.mp3  (BPM 128) – in
// ID3v2.3 nicht darstellbar, verworfen: RVA2\n" in German. Unchanged when
// there is no note.
QString with_writer_note(const QString& ok_line, const TagSaveResult& result);

// "  ✓ " + what, the writer's note and a line break: the ✓ line of the tools
// whose line names only the file.
QString tool_saved_line(const QString& what, const TagSaveResult& result);

// "  ✗ " + name + ": " + why, with a line break: every failure line of the
// collection tools.
QString tool_failure_line(const QString& name, const QString& why);

} // namespace selvane
