#pragma once

// What the user actually reads when a widget shows a text: Qt renders text
// it takes for rich text (Qt::mightBeRichText, as labels in Qt::AutoText and
// tool tips do), so tags vanish and entities turn into characters. A test
// compares this with the text the service sent.

#include <QLabel>
#include <QTextDocument>

inline QString shownText(const QString &text, Qt::TextFormat format)
{
    const bool rich =
        format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

inline QString shownText(const QLabel *label)
{
    return shownText(label->text(), label->textFormat());
}

// A tool tip is read as rich text whenever it looks like it.
inline QString shownToolTip(const QWidget *w)
{
    return shownText(w->toolTip(), Qt::AutoText);
}
