#pragma once

#include "editor/logic/loaded_list.h"
#include "editor/logic/tag_cache.h"
#include "app/write_guard.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace selvane::app {

// The state that several pages share, set up by the window before any page
// is built. Pages keep further state of their own.
struct AppState {
    QStringList _norm_files;
    std::optional<QString> _norm_dst;
    QStringList _conv_files;
    std::optional<QString> _mp3_dst;
    bool _running = false;
    // The file, folder and destination choosers of the normalisation and
    // conversion pages, in that order.
    QList<QPointer<QPushButton>> _all_src_btns;
    QPointer<QPushButton> _norm_btn;
    QPointer<QPushButton> _analyse_btn;
    QPointer<QPushButton> _conv_btn;
    int _current_tab = 0;

    // Shared by the ID3 Tags, Batch & Export and File Info pages.
    // The loaded list, the shown list and the current file (files(),
    // shown(), current()), with the filter text and the sort option.
    LoadedList _id3_list;
    // Tag records by path, size and modification time, shared by every page
    // that reads the listed files' tags, loaded through the library index;
    // durations until the next full rebuild.
    TagCache _id3_tags{{}, true};
    // Files of the loaded list still being read on a worker (new or changed
    // since the library index saw them); until then the list and File Info
    // show what the index held.
    qsizetype _id3_unread = 0;
    DurationCache _id3_durations;
    QString _id3_status_var;
    QString _id3_lookup_status;
    QString _id3_sort_var;
    QString _id3_source_var = QStringLiteral("MusicBrainz");
    QString _id3_rename_schema_var = QStringLiteral("{artist} - {title}");
    QString _id3_batch_set_field_var = QStringLiteral("Genre");
    QString _id3_batch_set_value_var;
    QString _id3_sort_schema_var = QStringLiteral("{genre}/{artist}");
    QString _id3_sort_move_var = QStringLiteral("move");
    QString _batch_status_var;
    // The Batch & Export page's collection buttons, enabled by every full
    // rebuild of the list while files are loaded; their page adds them here.
    QList<QPointer<QPushButton>> _id3_collection_btns;
    // The same buttons by name, null until the page is built; tools that run
    // disable and restore their own group.
    QPointer<QPushButton> _id3_tag_all_btn, _id3_cover_all_btn, _id3_analyse_all_btn, _id3_rg_btn,
        _id3_lufs_compare_btn, _id3_rename_btn, _id3_rename_undo_btn, _id3_batch_set_btn, _id3_genre_norm_btn,
        _id3_auto_sort_btn, _id3_camelot_btn, _id3_harmonic_sort_btn, _id3_dupes_btn;
    // One writer of the loaded files at a time.
    WriteGuard _write_guard;

    // Registered by the pages that own them; empty until then, and callers
    // skip an empty one.
    std::function<void()> _batch_refresh;
    // Shows `_batch_status_var` again after the file panel changed it.
    std::function<void()> _batch_update_status;
    std::function<void()> _player_stop;
    // File panel (right panel).
    std::function<void()> _id3_populate_list;
    std::function<void()> _id3_apply_filter_sort;
    std::function<void()> _id3_colorize_list;
    std::function<void()> _id3_update_stats;
    // Renaming: empties its undo history and disables its button; a load
    // replaces the files its steps name.
    std::function<void()> _id3_rename_undo_clear;
    // Tag form.
    std::function<void()> _id3_on_select;
    std::function<void()> _id3_clear_editor;
    std::function<void()> _id3_snapshot;
    // Service connection: the Discogs connect flow and the Spotify dialog,
    // opened by the lookups and the online batches when their source is not
    // connected.
    std::function<void()> _discogs_auth_dialog;
    std::function<void()> _spotify_auth_dialog;
    // The collection tools the Batch & Export page's buttons start; each
    // tool registers its own.
    std::function<void()> _id3_from_filename;
    std::function<void()> _id3_batch_rename;
    std::function<void()> _id3_batch_rename_undo;
    std::function<void()> _id3_analyse_all;
    std::function<void()> _id3_calc_replaygain;
    std::function<void()> _id3_lufs_compare;
    std::function<void()> _id3_batch_set;
    std::function<void()> _id3_auto_sort;
    std::function<void()> _id3_tag_all;
    std::function<void()> _id3_cover_all;
    std::function<void()> _id3_genre_normalize;
    std::function<void()> _id3_camelot_wheel;
    std::function<void()> _id3_harmonic_sort;
    std::function<void()> _id3_find_dupes;
    std::function<void()> _id3_csv_export;
    std::function<void()> _id3_csv_import;
    std::function<void()> _id3_rekordbox_export;
    std::function<void()> _id3_traktor_export;
    std::function<void()> _id3_serato_export;
    // File Info page.
    std::function<void()> _info_refresh;
};

// After a writer rewrote loaded files: the tag cache forgets them, the list
// recolours and File Info reads them again.
inline void files_rewritten(AppState& s, const QStringList& written)
{
    for (const QString& path : written)
        s._id3_tags.forget(path);
    if (s._id3_colorize_list)
        s._id3_colorize_list();
    if (s._info_refresh)
        s._info_refresh();
}

} // namespace selvane::app
