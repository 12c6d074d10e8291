#include "MessageBox.h"

#include "MessagePlugin.h"
#include "core/service/SessionKeeper.h"

#include <QMessageBox>
#include <QQueue>

namespace {

QQueue<MessageAnswer> answers;
QStringList seenBoxes;
MessageAnswer autoAnswer = MessageAnswer::None;

// A box with no owner, above every window; closing it must not end the
// application even when it is the only window left.
int runBox(QMessageBox::Icon icon, const QString &text, const QString &caption,
           QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton)
{
    QMessageBox box(icon, caption, text, buttons);
    // Much of what the boxes show comes from the service: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setAttribute(Qt::WA_QuitOnClose, false);
    if (buttons & QMessageBox::Cancel)
        box.setEscapeButton(QMessageBox::Cancel);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return box.exec();
}

} // namespace

void MessageBoxHook::answerNext(MessageAnswer result)
{
    answers.enqueue(result);
}

int MessageBoxHook::pendingAnswers()
{
    return int(answers.size());
}

void MessageBoxHook::clearAnswers()
{
    answers.clear();
}

QStringList MessageBoxHook::seen()
{
    return seenBoxes;
}

void MessageBoxHook::clearSeen()
{
    seenBoxes.clear();
}

void MessageBoxHook::record(const QString &caption, const QString &text)
{
    seenBoxes.append(caption + u'|' + text);
}

void MessageBoxHook::setAutoAnswer(MessageAnswer result)
{
    autoAnswer = result;
}

bool MessageBoxHook::takeAnswer(MessageAnswer *result)
{
    if (answers.isEmpty()) {
        if (autoAnswer == MessageAnswer::None)
            return false;
        *result = autoAnswer;
        return true;
    }
    *result = answers.dequeue();
    return true;
}

// A box saying the session is lost comes once however many requests met it.
static bool toldAlready(const QString &text)
{
    return text == SessionKeeper::lostText() && !SessionKeeper::instance()->noticeLoss();
}

MessageAnswer showMessageBox(const QString &text, const QString &caption, MessageKind kind)
{
    if (toldAlready(text))
        return MessageAnswer::None;
    QMessageBox::Icon icon;
    switch (kind) {
    case MessageKind::Information:
        icon = QMessageBox::Information;
        break;
    case MessageKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case MessageKind::Error:
        icon = QMessageBox::Critical;
        break;
    case MessageKind::Question:
        icon = QMessageBox::Question;
        break;
    default:
        return MessageAnswer::None;
    }
    MessageBoxHook::record(caption, text);
    MessageAnswer answer = MessageAnswer::None;
    if (kind != MessageKind::Question) {
        if (!MessageBoxHook::takeAnswer(&answer))
            runBox(icon, text, caption, QMessageBox::Ok);
        return MessageAnswer::None;
    }
    if (MessageBoxHook::takeAnswer(&answer))
        return answer;
    return runBox(icon, text, caption, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok
               ? MessageAnswer::Ok
               : MessageAnswer::Cancel;
}

void showTip(const QString &text, bool centred, int displayTime)
{
    if (messagePlugin)
        messagePlugin->showNotice(text, displayTime, centred);
    else
        showMessageBox(text, QStringLiteral("提示"), MessageKind::Information);
}

MessageAnswer showInformationBox(const QString &text, const QString &caption)
{
    if (toldAlready(text))
        return MessageAnswer::Ok;
    MessageBoxHook::record(caption, text);
    MessageAnswer answer = MessageAnswer::None;
    if (!MessageBoxHook::takeAnswer(&answer))
        runBox(QMessageBox::Information, text, caption, QMessageBox::Ok);
    return MessageAnswer::Ok;
}

bool askYesNo(const QString &text, const QString &caption, bool defaultNo)
{
    MessageBoxHook::record(caption, text);
    MessageAnswer answer = MessageAnswer::None;
    if (MessageBoxHook::takeAnswer(&answer))
        return answer == MessageAnswer::Ok;
    return runBox(QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No,
                  defaultNo ? QMessageBox::No : QMessageBox::NoButton) == QMessageBox::Yes;
}
