#include "AmountPrompt.h"

#include <QInputDialog>
#include <QQueue>

namespace {
QQueue<std::optional<QString>> answers;
int askedCount = 0;
} // namespace

QString askAmount(QWidget *parent, const QString &caption, const QString &prompt,
                  const QString &defaultText)
{
    ++askedCount;
    if (!answers.isEmpty()) {
        const std::optional<QString> typed = answers.dequeue();
        return typed ? *typed : defaultText;
    }
    bool ok = false;
    const QString typed =
        QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, defaultText, &ok);
    return ok ? typed : defaultText;
}

void AmountPromptHook::answerNext(std::optional<QString> typed)
{
    answers.enqueue(std::move(typed));
}

void AmountPromptHook::clearAnswers()
{
    answers.clear();
}

int AmountPromptHook::asked()
{
    return askedCount;
}

void AmountPromptHook::clearAsked()
{
    askedCount = 0;
}
