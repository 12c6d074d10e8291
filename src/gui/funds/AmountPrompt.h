#pragma once

#include <QString>
#include <optional>

class QWidget;

// A one-line input box: caption, prompt and a default text. OK gives the
// text typed; Cancel or closing the box gives the default, as the user
// changed nothing.
QString askAmount(QWidget *parent, const QString &caption, const QString &prompt,
                  const QString &defaultText);

// Test seam: answers the next input boxes ahead of time, so GUI tests never
// wait on one. std::nullopt answers as Cancel.
class AmountPromptHook {
public:
    static void answerNext(std::optional<QString> typed);
    static void clearAnswers();
    // How many boxes were asked for since the last clear.
    static int asked();
    static void clearAsked();
};
