#pragma once

#include <QWidget>
#include <array>

class QLabel;
class QPushButton;

// The bottom panel of a paged list: a count label and the four links
// "首页", "上一页", "下一页", "尾页" (blue, underlined, hand cursor).
class PagingBar : public QWidget {
    Q_OBJECT
public:
    // `names`: the object names of the count label and the four links, in
    // that order.
    PagingBar(const QString &name, int height, const std::array<const char *, 5> &names,
              QWidget *parent = nullptr);

    // Enables the links for `page` of `pages`.
    void enableFor(int page, int pages);
    // Shows or hides the count label and the links together.
    void showAll(bool visible);

    QLabel *countLabel = nullptr;
    QPushButton *first = nullptr, *previous = nullptr, *next = nullptr, *last = nullptr;
};
