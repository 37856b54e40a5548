#include "app/dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace selvane::app {

namespace {

QString filter_text(const QList<FileFilter>& filters)
{
    QStringList parts;
    for (const FileFilter& f : filters)
        parts << QStringLiteral("%1 (%2)").arg(f.name, f.patterns);
    return parts.join(QStringLiteral(";;"));
}

} // namespace

QStringList DesktopDialogs::open_files(QWidget* parent, const QString& title, const QList<FileFilter>& filters)
{
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter_text(filters));
}

QString DesktopDialogs::save_file(QWidget* parent, const QString& title, const QString& suffix,
                                  const QList<FileFilter>& filters, const QString& initial_name)
{
    QFileDialog dialog(parent, title, QString(), filter_text(filters));
    if (!initial_name.isEmpty())
        dialog.selectFile(initial_name);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog adds the suffix; the native ones of macOS and Windows
    // do so from the filter.
    dialog.setDefaultSuffix(suffix.startsWith(QLatin1Char('.')) ? suffix.mid(1) : suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString DesktopDialogs::pick_folder(QWidget* parent, const QString& title)
{
    return QFileDialog::getExistingDirectory(parent, title);
}

void DesktopDialogs::info(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::information(parent, title, text);
}

void DesktopDialogs::error(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox::critical(parent, title, text);
}

bool DesktopDialogs::ask_yes_no(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool DesktopDialogs::ask_ok_cancel(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::warning(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

int DesktopDialogs::ask_choice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> added;
    for (const QString& label : buttons)
        added << box.addButton(label, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    if (!added.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton*>(added.first()));
    box.exec();
    return int(added.indexOf(box.clickedButton()));
}

void DesktopDialogs::run_modal(QDialog& dialog)
{
    dialog.exec();
}

void DesktopDialogs::open_url(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

} // namespace selvane::app
