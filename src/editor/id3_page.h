#pragma once

#include "app/app_context.h"
#include "app/main_thread.h"
#include "editor/logic/tag_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>

#include <atomic>
#include <cstdint>
#include <memory>

namespace selvane {
class PreviewPlayer;
}

namespace selvane::app {

class CoverView;
class PlayerRow;

// The ID3 Tags page: the tag form of the current file with its cover, the
// difference dialog on save, undo, the internal tag clipboard, the single-file
// tempo and key analysis and the preview player. The list of files is the
// right panel's; this page shows the one it makes current.
class Id3Page : public QObject {
    Q_OBJECT
public:
    Id3Page(QWidget* page, AppContext& ctx);
    ~Id3Page() override;

    // Loads the current file of the list into the form.
    void _id3_on_select();
    void _id3_clear_editor();
    void _id3_show_cover(const std::optional<QByteArray>& bytes);
    void _id3_pick_cover();
    void _id3_remove_cover();
    void _id3_save();
    void _id3_snapshot();
    void _id3_undo();
    void _id3_copy_tags();
    void _id3_paste_tags();
    void _id3_analyse();

    // The form as it stands: the fourteen texts and the pending cover.
    FormState form_state() const;
    void set_form(const FormState& state);
    // After a tool wrote the current file: its fourteen fields read again
    // from disk; the form's cover stays. Nothing without a current file.
    void reload_fields();
    // The same with the cover too, for tools that wrote a new one: what a
    // later save compares with is the file's cover again.
    void reload_fields_and_cover();
    // The shown file as it is now when another program changed it and the
    // form holds no edit of the user's; an edited form stays as it is (its
    // save asks what to do).
    void pick_up_disk_changes();
    const Cover& stored_cover() const { return _id3_cover_original; }
    const UndoStack& undo_stack() const { return _id3_undo_stack; }
    PreviewPlayer& player() const { return *player_; }
    // Changes with every choice and clearing of the form: a worker's result
    // started under another value belongs to a file the form no longer shows.
    std::uint64_t form_generation() const { return form_token_; }
    void set_status(const QString& text);
    void set_lookup_status(const QString& text);

    // Analyses still running on a worker, across all pages; the program's
    // end does not wait for them.
    static int live_analyses() { return live_analyses_.load(); }

    QHash<QString, QLineEdit*> _id3_vars;
    CoverView* cover = nullptr;
    QPushButton* cover_pick_btn = nullptr;
    QPushButton* cover_remove_btn = nullptr;
    QLabel* camelot_lbl = nullptr;
    QLabel* stars_lbl = nullptr;
    QList<QRadioButton*> source_radios;
    QPushButton* _discogs_connect_btn = nullptr;
    QPushButton* _spotify_connect_btn = nullptr;
    QPushButton* lookup_btn = nullptr;
    QPushButton* save_btn = nullptr;
    QPushButton* from_fn_btn = nullptr;
    QPushButton* analyse_btn = nullptr;
    QPushButton* undo_btn = nullptr;
    QPushButton* copy_btn = nullptr;
    QPushButton* paste_btn = nullptr;
    QPushButton* fingerprint_btn = nullptr;
    QLabel* lookup_status_lbl = nullptr;
    QLabel* status_lbl = nullptr;
    PlayerRow* player_row = nullptr;

private:
    void _build_id3_tab(QWidget* page);
    QWidget* build_form(QWidget* box);
    // Lookup, Save and the other actions, the status and the player: below
    // the scrolling form.
    QWidget* build_footer(QWidget* footer);
    // The fields two a row, or one a row in a narrow window.
    void arrange_fields(bool one_column);
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWidget* build_cover_column(QWidget* parent);
    QWidget* build_fields(QWidget* parent);
    QWidget* build_source_row(QWidget* parent);
    QWidget* build_button_row(QWidget* parent);
    // The form's buttons for a current file (or none).
    void enable_form_buttons(bool file);
    void update_save_button();
    void _id3_analyse_done(std::uint64_t token, const QString& bpm, const QString& key);
    // Asks what to do with a file another program changed since it was shown.
    ChangedOnDisk ask_changed_on_disk(const QString& path, const std::vector<DiffRow>& changes);

    // Below this width of the fields two entries a row would each be too
    // narrow for a title.
    static constexpr int kTwoColumnWidth = 620;

    AppContext& ctx_;
    std::unique_ptr<PreviewPlayer> player_;
    QWidget* fields_ = nullptr;
    QGridLayout* fields_grid_ = nullptr;
    QHash<QString, QLabel*> field_labels_;
    QLabel* energy_hint_ = nullptr;
    QHBoxLayout* footer_row_ = nullptr;
    QWidget* form_scroll_bar_ = nullptr;
    bool fields_one_column_ = false;
    Cover _id3_cover_original;
    // The fields and the cover as the file held them when the form was filled
    // (or last saved or reloaded): a save first checks that the file still
    // holds them, so another program's edit is not quietly undone.
    FormState _id3_shown;
    UndoStack _id3_undo_stack;
    TagClipboard _id3_clipboard;
    // Counts every choice and clearing of the form; a hand-back from a
    // worker started under another count is stale and dropped.
    std::uint64_t form_token_ = 0;
    // A single-file analysis of the shown file is running.
    bool analysing_ = false;
    DoorHandle door_;
    static std::atomic<int> live_analyses_;
};

// A collection tool's result text: in the tag form's status line (when there
// is a form) and in the Batch & Export page's, beside the tool's button.
void show_tool_status(AppState& s, Id3Page* form, const QString& text);

} // namespace selvane::app
