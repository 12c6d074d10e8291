#include "MsgBox.h"

#include "Plugin.h"

#include <QMessageBox>
#include <QQueue>

namespace {

QQueue<int> answers;
QStringList seenBoxes;
int autoAnswer = 0;

// A box with no owner, above every window; closing it must not end the
// application even when it is the only window left.
int runBox(QMessageBox::Icon icon, const QString &text, const QString &caption,
           QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, caption, text, buttons);
    // Much of what the boxes show comes from the service: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setAttribute(Qt::WA_QuitOnClose, false);
    if (buttons & QMessageBox::Cancel)
        box.setEscapeButton(QMessageBox::Cancel);
    return box.exec();
}

} // namespace

void MsgBoxHook::answerNext(int result) {
    answers.enqueue(result);
}

int MsgBoxHook::pendingAnswers() {
    return int(answers.size());
}

void MsgBoxHook::clearAnswers() {
    answers.clear();
}

QStringList MsgBoxHook::seen() {
    return seenBoxes;
}

void MsgBoxHook::clearSeen() {
    seenBoxes.clear();
}

void MsgBoxHook::record(const QString &caption, const QString &text) {
    seenBoxes.append(caption + u'|' + text);
}

void MsgBoxHook::setAutoAnswer(int result) {
    autoAnswer = result;
}

bool MsgBoxHook::takeAnswer(int *result) {
    if (answers.isEmpty()) {
        if (autoAnswer == 0)
            return false;
        *result = autoAnswer;
        return true;
    }
    *result = answers.dequeue();
    return true;
}

int ShowMsg(const QString &text, const QString &caption, int kind) {
    QMessageBox::Icon icon;
    switch (kind) {
    case 1:
        icon = QMessageBox::Information;
        break;
    case 2:
        icon = QMessageBox::Warning;
        break;
    case 3:
        icon = QMessageBox::Critical;
        break;
    case 4:
        icon = QMessageBox::Question;
        break;
    default:
        return 0;
    }
    MsgBoxHook::record(caption, text);
    int answer = 0;
    if (kind != 4) {
        if (!MsgBoxHook::takeAnswer(&answer))
            runBox(icon, text, caption, QMessageBox::Ok);
        return 0;
    }
    if (MsgBoxHook::takeAnswer(&answer))
        return answer;
    return runBox(icon, text, caption, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok
               ? 1
               : 2;
}

void ShowTip(const QString &text, bool centred, int displayTime) {
    if (Plugin)
        Plugin->FShowdlgInfo(text, displayTime, centred);
    else
        ShowMsg(text, QStringLiteral("提示"), 1);
}

int AppMessageBox(const QString &text, const QString &caption) {
    MsgBoxHook::record(caption, text);
    int answer = 0;
    if (!MsgBoxHook::takeAnswer(&answer))
        runBox(QMessageBox::Information, text, caption, QMessageBox::Ok);
    return 1;
}

bool AskYesNo(const QString &text, const QString &caption) {
    MsgBoxHook::record(caption, text);
    int answer = 0;
    if (MsgBoxHook::takeAnswer(&answer))
        return answer == 1;
    return runBox(QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}
