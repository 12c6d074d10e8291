#include "MessageBox.h"

#include "MessagePlugin.h"
#include "core/service/SessionKeeper.h"

#include <QMessageBox>
#include <QQueue>

namespace {

QQueue<MsgAnswer> answers;
QStringList seenBoxes;
MsgAnswer autoAnswer = MsgAnswer::None;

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

void MsgBoxHook::answerNext(MsgAnswer result)
{
    answers.enqueue(result);
}

int MsgBoxHook::pendingAnswers()
{
    return int(answers.size());
}

void MsgBoxHook::clearAnswers()
{
    answers.clear();
}

QStringList MsgBoxHook::seen()
{
    return seenBoxes;
}

void MsgBoxHook::clearSeen()
{
    seenBoxes.clear();
}

void MsgBoxHook::record(const QString &caption, const QString &text)
{
    seenBoxes.append(caption + u'|' + text);
}

void MsgBoxHook::setAutoAnswer(MsgAnswer result)
{
    autoAnswer = result;
}

bool MsgBoxHook::takeAnswer(MsgAnswer *result)
{
    if (answers.isEmpty()) {
        if (autoAnswer == MsgAnswer::None)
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

MsgAnswer ShowMsg(const QString &text, const QString &caption, MsgKind kind)
{
    if (toldAlready(text))
        return MsgAnswer::None;
    QMessageBox::Icon icon;
    switch (kind) {
    case MsgKind::Information:
        icon = QMessageBox::Information;
        break;
    case MsgKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case MsgKind::Error:
        icon = QMessageBox::Critical;
        break;
    case MsgKind::Question:
        icon = QMessageBox::Question;
        break;
    default:
        return MsgAnswer::None;
    }
    MsgBoxHook::record(caption, text);
    MsgAnswer answer = MsgAnswer::None;
    if (kind != MsgKind::Question) {
        if (!MsgBoxHook::takeAnswer(&answer))
            runBox(icon, text, caption, QMessageBox::Ok);
        return MsgAnswer::None;
    }
    if (MsgBoxHook::takeAnswer(&answer))
        return answer;
    return runBox(icon, text, caption, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok
               ? MsgAnswer::Ok
               : MsgAnswer::Cancel;
}

void ShowTip(const QString &text, bool centred, int displayTime)
{
    if (Plugin)
        Plugin->FShowdlgInfo(text, displayTime, centred);
    else
        ShowMsg(text, QStringLiteral("提示"), MsgKind::Information);
}

MsgAnswer AppMessageBox(const QString &text, const QString &caption)
{
    if (toldAlready(text))
        return MsgAnswer::Ok;
    MsgBoxHook::record(caption, text);
    MsgAnswer answer = MsgAnswer::None;
    if (!MsgBoxHook::takeAnswer(&answer))
        runBox(QMessageBox::Information, text, caption, QMessageBox::Ok);
    return MsgAnswer::Ok;
}

bool AskYesNo(const QString &text, const QString &caption, bool defaultNo)
{
    MsgBoxHook::record(caption, text);
    MsgAnswer answer = MsgAnswer::None;
    if (MsgBoxHook::takeAnswer(&answer))
        return answer == MsgAnswer::Ok;
    return runBox(QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No,
                  defaultNo ? QMessageBox::No : QMessageBox::NoButton) == QMessageBox::Yes;
}
