#include "app/dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>

namespace selvane::app {

QStringList DesktopDialogs::open_files(QWidget* parent, const QString& title, const QList<FileFilter>& filters)
{
    QStringList parts;
    for (const FileFilter& f : filters)
        parts << QStringLiteral("%1 (%2)").arg(f.name, f.patterns);
    return QFileDialog::getOpenFileNames(parent, title, QString(), parts.join(QStringLiteral(";;")));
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

void DesktopDialogs::run_modal(QDialog& dialog)
{
    dialog.exec();
}

void DesktopDialogs::open_url(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

} // namespace selvane::app
