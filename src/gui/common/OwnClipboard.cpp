#include "OwnClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
QString &lastPut()
{
    static QString text;
    return text;
}
} // namespace

namespace OwnClipboard {

void put(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    lastPut() = text;
}

void takeBack()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!lastPut().isEmpty() && clipboard->text() == lastPut())
        clipboard->clear();
    lastPut().clear();
}

} // namespace OwnClipboard
