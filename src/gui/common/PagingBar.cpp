#include "PagingBar.h"

#include "UiColours.h"
#include "core/projects/ProjectLists.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

PagingBar::PagingBar(const QString &name, int height, const std::array<const char *, 5> &names,
                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(name);
    setFixedHeight(height);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 0);
    row->addStretch(1);
    countLabel = new QLabel;
    countLabel->setObjectName(QLatin1String(names[0]));
    countLabel->setTextFormat(Qt::PlainText);
    countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    countLabel->setStyleSheet(UiColours::textStyle(UiColours::link()));
    row->addWidget(countLabel);
    const QString captions[4] = {QStringLiteral("首页"), QStringLiteral("上一页"),
                                 QStringLiteral("下一页"), QStringLiteral("尾页")};
    QPushButton **links[4] = {&first, &previous, &next, &last};
    for (int i = 0; i < 4; ++i) {
        auto *link = new QPushButton(captions[i]);
        link->setObjectName(QLatin1String(names[i + 1]));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-decoration: underline;"
                                           " border: none; }"
                                           " QPushButton:disabled { color: gray; }")
                                .arg(UiColours::link().name()));
        row->addWidget(link);
        *links[i] = link;
    }
}

void PagingBar::enableFor(int page, int pages)
{
    const projects::PagingLinks links = projects::pagingLinks(page, pages);
    first->setEnabled(links.first);
    previous->setEnabled(links.first);
    next->setEnabled(links.last);
    last->setEnabled(links.last);
}

void PagingBar::showAll(bool visible)
{
    countLabel->setVisible(visible);
    for (QPushButton *link : {first, previous, next, last})
        link->setVisible(visible);
}
