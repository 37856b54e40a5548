#include "gui_support.h"

#include "app/app_state.h"
#include "app/job_runner.h"
#include "editor/file_panel.h"
#include "app/update_check.h"
#include "i18n/language.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

namespace selvane::test {

QStringList ScriptedDialogs::open_files(QWidget*, const QString& title, const QList<app::FileFilter>& filters)
{
    choosers.append({title, filters, {}, {}});
    return files_answers.isEmpty() ? QStringList() : files_answers.dequeue();
}

QString ScriptedDialogs::pick_folder(QWidget*, const QString& title)
{
    choosers.append({title, {}, {}, {}});
    return folder_answers.isEmpty() ? QString() : folder_answers.dequeue();
}

QString ScriptedDialogs::save_file(QWidget*, const QString& title, const QString& suffix,
                                   const QList<app::FileFilter>& filters, const QString& initial_name)
{
    choosers.append({title, filters, suffix, initial_name});
    return save_answers.isEmpty() ? QString() : save_answers.dequeue();
}

void ScriptedDialogs::info(QWidget*, const QString& title, const QString& text)
{
    shown.append({QStringLiteral("info"), title, text});
}

void ScriptedDialogs::error(QWidget*, const QString& title, const QString& text)
{
    shown.append({QStringLiteral("error"), title, text});
}

bool ScriptedDialogs::ask_yes_no(QWidget*, const QString& title, const QString& text)
{
    shown.append({QStringLiteral("yes_no"), title, text});
    return !yes_no_answers.isEmpty() && yes_no_answers.dequeue();
}

bool ScriptedDialogs::ask_ok_cancel(QWidget*, const QString& title, const QString& text)
{
    shown.append({QStringLiteral("ok_cancel"), title, text});
    return !ok_cancel_answers.isEmpty() && ok_cancel_answers.dequeue();
}

int ScriptedDialogs::ask_choice(QWidget*, const QString& title, const QString& text, const QStringList& buttons)
{
    shown.append({QStringLiteral("choice"), title, text + QStringLiteral("\n[") + buttons.join(QStringLiteral("|")) + ']'});
    return choice_answers.isEmpty() ? -1 : choice_answers.dequeue();
}

void ScriptedDialogs::run_modal(QDialog& dialog)
{
    if (on_modal)
        on_modal(dialog);
}

void ScriptedDialogs::open_url(const QUrl& url)
{
    opened.append(url);
}

GuiWindow make_window()
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    GuiWindow w;
    w.dialogs = scripted.get();
    w.app = std::make_unique<app::App>(std::move(scripted));
    return w;
}

GuiWindow make_window_on_page(int tab)
{
    set_current_lang(QStringLiteral("en"));
    GuiWindow w = make_window();
    w.app->resize(1600, 1000);
    w.app->show();
    w.app->_select_tab(tab);
    return w;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void wait_for_workers()
{
    wait_until([] {
        return app::JobRunner::live_workers() == 0 && app::UpdateCheck::live_checks() == 0 &&
               app::FilePanel::live_reads() == 0;
    });
}

UpdateServer::UpdateServer()
{
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            auto* head = new QByteArray;
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, head] {
                head->append(s->readAll());
                if (!head->contains("\r\n\r\n"))
                    return;
                requests.append(*head);
                const QByteArray reason = status_ == 200 ? "OK" : "Not Found";
                QByteArray reply = "HTTP/1.1 " + QByteArray::number(status_) + ' ' + reason + "\r\n";
                reply += "Content-Type: " + type_ + "\r\nContent-Length: " + QByteArray::number(body_.size()) +
                         "\r\nConnection: close\r\n\r\n" + body_;
                s->write(reply);
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, [s, head] {
                delete head;
                s->deleteLater();
            });
        }
    });
}

void UpdateServer::answer(int status, const QByteArray& body, const QByteArray& content_type)
{
    status_ = status;
    body_ = body;
    type_ = content_type;
}

QString UpdateServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void settle_load(const app::AppState& s)
{
    ASSERT_TRUE(wait_until([&] { return s._id3_unread == 0; }));
}

void load_files(GuiWindow& w, const QStringList& files)
{
    w.dialogs->files_answers << files;
    w.app->file_panel()->_id3_pick_files_action();
    ASSERT_EQ(w.app->state()._id3_list.files().size(), files.size());
    settle_load(w.app->state());
}

void choose_file(GuiWindow& w, const QString& file)
{
    const app::AppState& s = w.app->state();
    w.app->file_panel()->_id3_listbox->setCurrentRow(int(s._id3_list.shown().indexOf(file)));
    ASSERT_EQ(s._id3_list.current(), file);
}

void show_files(app::AppState& s, const QStringList& files)
{
    s._id3_list.replace(files);
    const auto view = s._id3_tags.rebuild_view();
    s._id3_list.apply_filter_sort(view.tags, view.search);
}

void WindowTest::SetUp()
{
    set_current_lang(QStringLiteral("en"));
    w = make_window();
    QCoreApplication::processEvents();
}

void WindowTest::TearDown()
{
    set_current_lang(QStringLiteral("de"));
    w.app.reset();
}

} // namespace selvane::test
