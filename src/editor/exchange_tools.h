#pragma once

#include "app/app_context.h"
#include "app/confirm_dialog.h"
#include "app/dialogs.h"
#include "app/main_thread.h"

#include <QByteArray>
#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>

#include <functional>

namespace selvane::app {

class Id3Page;

// The question before a CSV file's records are written into the n files they
// pair with; only the import button continues.
class CsvImportDialog : public ConfirmDialog {
    Q_OBJECT
public:
    CsvImportDialog(int n, QWidget* main_window);
};

// The "CSV & Export" card's tools: the loaded files' tags out to a CSV file
// and back in (on a worker, with the log and the progress bar; a writer of
// the window's write guard), and the collections for Rekordbox, Traktor and
// Serato. Every document is written whole or not at all, so a failure leaves
// an existing target as it was. Registers `_id3_csv_export`,
// `_id3_csv_import`, `_id3_rekordbox_export`, `_id3_traktor_export` and
// `_id3_serato_export`.
class ExchangeTools : public QObject {
    Q_OBJECT
public:
    // `form` is the tag form whose status line shows the short results and
    // whose fields are read again after an import.
    ExchangeTools(AppContext& ctx, Id3Page* form, QObject* parent = nullptr);
    ~ExchangeTools() override;

    void _id3_csv_export();
    void _id3_csv_import();
    void _id3_rekordbox_export();
    void _id3_traktor_export();
    void _id3_serato_export();

private:
    // How one DJ-software export asks for its target and reports.
    struct DjExport {
        const char* box_title; // the information boxes' title
        const char* dialog_title;
        QString suffix;
        QList<FileFilter> filters;
        QString initial_name;
        const char* done_key;
        // Rekordbox reports in the status line, the others in a box.
        bool status_line;
        // The document, or false with the reason.
        std::function<bool(const QStringList& files, QByteArray* document, QString* error)> build;
    };
    void run_dj_export(const DjExport& e);
    void _id3_csv_import_done(const QString& summary, const QStringList& written);
    void set_status(const QString& text);
    // The fourteen form fields from the current file; the form's cover stays.
    void reload_form_fields();

    AppContext& ctx_;
    QPointer<Id3Page> form_;
    DoorHandle door_;
};

} // namespace selvane::app
