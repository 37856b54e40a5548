/*
 * Shows the progress bar and the log, and runs a countdown inside a log line. Text from other
 * threads goes through a shared door that posts it to append_now, the one place that adds ordinary
 * text. The countdown remembers its line number, and a single-shot timer drives it: a tick cuts
 * the old text out, writes the new one and starts the timer again. Stopping it removes the text
 * and forgets the line.
 */
#include "app/output_panel.h"

#include "app/theme.h"
#include "app/widgets.h"
#include "i18n/catalogue.h"

#include <QFrame>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace selvane::app {

namespace {

// Must stay the same character as in countdown_text, because cut_countdown finds the countdown by
// it.
const QString kMark = QStringLiteral("⏱");

QString countdown_text(int seconds)
{
    return QStringLiteral("  ⏱ %1s").arg(seconds);
}

} // namespace

OutputPanel::OutputPanel(QWidget* parent) : QWidget(parent), door_(std::make_shared<MainThreadDoor>(this))
{
    setObjectName(QStringLiteral("bottomArea"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#bottomArea { background: %1; }").arg(BG));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 8, 20, 8);
    lay->setSpacing(0);
    // Both builders cast this widget's layout without a check, so it has to be installed before
    // them; their order puts the bar above the log.
    _build_progress(this);
    _build_log(this);

    _id3_cd_after.setSingleShot(true);
    _id3_cd_after.setInterval(1000);
    connect(&_id3_cd_after, &QTimer::timeout, this, [this] { _id3_cd_tick(cd_next_); });
}

OutputPanel::~OutputPanel()
{
    // Posted closures hold a bare pointer to this panel, and sinks can keep the door alive after
    // it is gone.
    door_->revoke();
}

void OutputPanel::_build_progress(QWidget* parent)
{
    _bar = new QProgressBar(parent);
    _bar->setTextVisible(false);
    _bar->setRange(0, 1);
    _bar->setValue(0);
    auto* lay = static_cast<QVBoxLayout*>(parent->layout());
    lay->addWidget(_bar);
    lay->addSpacing(14);
}

void OutputPanel::_build_log(QWidget* parent)
{
    auto* lay = static_cast<QVBoxLayout*>(parent->layout());
    lay->addWidget(_section_label(parent, _(QStringLiteral("log_section_label"))));

    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("logFrame"));
    frame->setStyleSheet(QStringLiteral("#logFrame { background: %1; border: none; }").arg(BORDER));
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(1, 1, 1, 1);

    _log = new QPlainTextEdit(frame);
    _log->setReadOnly(true);
    _log->setFont(mono_font(16));
    _log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    _log->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _log->setFrameShape(QFrame::NoFrame);
    _log->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: none; "
                                       "padding: 10px 14px; selection-background-color: %3; }")
                            .arg(LOG_BG, LOG_FG, SEL_BG));
    inner->addWidget(_log);
    lay->addWidget(frame, 1);
}

void OutputPanel::_log_append(const QString& text) const
{
    door_->post([this, text] { const_cast<OutputPanel*>(this)->append_now(text); });
}

std::function<void(const QString&)> OutputPanel::log_sink() const
{
    // The sink holds the door, not the panel: a worker that outlives the
    // window keeps a valid (revoked) door.
    DoorHandle door = door_;
    OutputPanel* self = const_cast<OutputPanel*>(this);
    return [door, self](const QString& text) { door->post([self, text] { self->append_now(text); }); };
}

void OutputPanel::append_now(const QString& text)
{
    // A separate cursor appends without touching the widget's own cursor. No line break is added,
    // so two calls can share a line.
    QTextCursor c(_log->document());
    c.movePosition(QTextCursor::End);
    c.insertText(text);
    _log->verticalScrollBar()->setValue(_log->verticalScrollBar()->maximum());
}

void OutputPanel::_log_clear()
{
    _log->clear();
}

void OutputPanel::set_progress(int value, int maximum)
{
    // The maximum goes first because QProgressBar ignores a value outside its current range: 5 of
    // 10 would be lost while the maximum is still 1.
    _bar->setMaximum(maximum);
    _bar->setValue(value);
}

// Gives -1 and changes nothing if the line is missing or has no mark, as after the log is cleared.
// In "Wait  ⏱ 30s" the mark is at 6, so the cut starts at 4, right after "Wait".
int OutputPanel::cut_countdown(int line)
{
    QTextDocument* doc = _log->document();
    const QTextBlock block = doc->findBlockByNumber(line);
    if (!block.isValid())
        return -1;
    const int at = block.text().indexOf(kMark);
    if (at < 0)
        return -1;
    // Two blanks stand before the mark; the line break goes with it, so text
    // that follows joins the line as it does in a log whose end is fixed.
    const int from = block.position() + std::max(0, at - 2);
    int to = block.position() + block.length() - 1; // end of the line's text
    if (block.next().isValid())
        to += 1;
    QTextCursor c(doc);
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    return from;
}

void OutputPanel::_id3_cd_start(const QString& header, int seconds)
{
    _id3_cd_after.stop();
    append_now(header + countdown_text(seconds) + QLatin1Char('\n'));
    // The line that now holds the mark is the one before the empty last line.
    _id3_cd_line = _log->document()->blockCount() - 2;
    _log->verticalScrollBar()->setValue(_log->verticalScrollBar()->maximum());
    // The text already shows the full count, so the first tick shows one less: 29 after a start at
    // 30.
    cd_next_ = seconds - 1;
    _id3_cd_after.start();
}

// Does nothing once the countdown was stopped. If the mark is gone, nothing is written but the
// count goes on. At 0 it writes "0s" and leaves the timer off; that text stays until _id3_cd_stop.
void OutputPanel::_id3_cd_tick(int seconds)
{
    if (!_id3_cd_line)
        return;
    const int at = cut_countdown(*_id3_cd_line);
    if (at >= 0) {
        QTextCursor c(_log->document());
        c.setPosition(at);
        c.insertText(countdown_text(seconds));
    }
    if (seconds > 0) {
        cd_next_ = seconds - 1;
        _id3_cd_after.start();
    }
}

void OutputPanel::_id3_cd_stop()
{
    _id3_cd_after.stop();
    if (!_id3_cd_line)
        return;
    const int line = *_id3_cd_line;
    // Forgetting the line makes a late tick or a second stop return early.
    _id3_cd_line.reset();
    cut_countdown(line);
}

} // namespace selvane::app
