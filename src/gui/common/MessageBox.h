#pragma once

#include <QString>
#include <QStringList>

// Message boxes of the application shell. Each has no owner window and
// stays on top of every other window.

// The kinds of showMessageBox, by the numbers the rest of the system knows them by.
enum class MessageKind {
    Information = 1, // information icon, OK
    Warning = 2,     // warning icon, OK
    Error = 3,       // error icon, OK
    Question = 4,    // question icon, OK and Cancel
};

// What a box returns: the button pressed, with the same numbers.
enum class MessageAnswer {
    None = 0,   // a box with OK only, or nothing shown
    Ok = 1,     // OK (Yes, for a yes/no question)
    Cancel = 2, // Cancel, or the box closed (No, for a yes/no question)
};

// Information, warning and error: OK only, return MessageAnswer::None.
// Question: OK and Cancel, returns Ok or Cancel (closing the box counts as
// Cancel). Any other kind shows nothing and returns None.
MessageAnswer showMessageBox(const QString &text, const QString &caption, MessageKind kind);
// A short notice through the message plug-in (see MessagePlugin::showNotice);
// without a plug-in wrapper, an information box captioned "提示".
void showTip(const QString &text, bool centred, int displayTime);
// The plain application message box used for most results and errors:
// information icon, OK. Returns MessageAnswer::Ok.
MessageAnswer showInformationBox(const QString &text,
                                 const QString &caption = QStringLiteral("提示"));
// A question with Yes and No buttons; true for Yes. With defaultNo, Enter
// answers No.
bool askYesNo(const QString &text, const QString &caption, bool defaultNo = false);

// Test seam: answers boxes ahead of time and records what the user would
// have been shown, so GUI tests never wait on a modal box.
class MessageBoxHook {
public:
    // Queues an answer: the next box that would be shown is not shown and
    // returns this value instead when it asks a question; boxes with a single
    // button return what that button would. A yes/no question takes Ok as Yes.
    static void answerNext(MessageAnswer result);
    // The same by number (1 OK, 2 Cancel).
    static void answerNext(int result) { answerNext(MessageAnswer(result)); }
    // Answers still queued, and dropping them.
    static int pendingAnswers();
    static void clearAnswers();
    // "caption|text" of every box and every notice requested, in order,
    // whether it was shown, answered ahead, or shown by the plug-in.
    static QStringList seen();
    static void clearSeen();
    // Called by everything that shows a box or a notice.
    static void record(const QString &caption, const QString &text);
    // Answers every box with `result` once the queue is empty (None: off),
    // so a test driving a whole flow never blocks on a box it did not expect.
    static void setAutoAnswer(MessageAnswer result);
    static void setAutoAnswer(int result) { setAutoAnswer(MessageAnswer(result)); }
    // Takes the next queued answer, if any.
    static bool takeAnswer(MessageAnswer *result);
};
