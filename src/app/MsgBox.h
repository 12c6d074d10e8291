#pragma once

#include <QString>
#include <QStringList>

// Message boxes of the application shell. Each has no owner window and
// stays on top of every other window.

// kind 1 information, 2 warning, 3 error: OK only, returns 0.
// kind 4 question: OK and Cancel, returns 1 for OK and 2 for Cancel (closing
// the box counts as Cancel). Any other kind shows nothing and returns 0.
int ShowMsg(const QString &text, const QString &caption, int kind);
// A short notice through the message plug-in (see TPlugin::FShowdlgInfo);
// without a plug-in wrapper, an information box captioned "提示".
void ShowTip(const QString &text, bool centred, int displayTime);
// The plain application message box used for most results and errors:
// information icon, OK. Returns 1 (OK).
int AppMessageBox(const QString &text, const QString &caption = QStringLiteral("提示"));
// A question with Yes and No buttons; true for Yes.
bool AskYesNo(const QString &text, const QString &caption);

// Test seam: answers boxes ahead of time and records what the user would
// have been shown, so GUI tests never wait on a modal box.
class MsgBoxHook {
public:
    // Queues an answer: the next box that would be shown is not shown and
    // returns this value instead when it asks a question (kind 4); boxes with
    // a single button return what that button would.
    static void answerNext(int result);
    // Answers still queued, and dropping them.
    static int pendingAnswers();
    static void clearAnswers();
    // "caption|text" of every box and every notice requested, in order,
    // whether it was shown, answered ahead, or shown by the plug-in.
    static QStringList seen();
    static void clearSeen();
    // Called by everything that shows a box or a notice.
    static void record(const QString &caption, const QString &text);
    // Answers every box with `result` once the queue is empty (0: off), so
    // a test driving a whole flow never blocks on a box it did not expect.
    static void setAutoAnswer(int result);
    // Takes the next queued answer, if any.
    static bool takeAnswer(int *result);
};
