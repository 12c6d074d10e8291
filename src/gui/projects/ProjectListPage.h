#pragma once

#include "gui/common/PageKind.h"
#include "core/service/ServiceRecords.h"

#include <QWidget>

class QComboBox;
class PagingBar;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The project list page "项目管理": the service's projects a page at a
// time, filtered by name, type and collected state; ticking a row collects
// the project (the get-code page offers the collected ones), unticking
// uncollects it.
class Tframepro : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 2;

    explicit Tframepro(QWidget *parent = nullptr);

    // What the main window does when it opens the page: no filters, page 1.
    void showlist();

    int currentPage() const { return iCurPage; }
    int pageTotal() const { return iSumPage; }

public slots:
    // "搜    索", or Enter in the search field.
    void search();
    // A project named `name` has just been applied for: the list shows it,
    // searched for by its name with the other filters off.
    void showProject(const QString &name);

signals:
    // The user wants another page (the add-project page, when nothing matched).
    void pageRequested(PageKind kind);
    // A project was collected or uncollected.
    void collectionChanged();

private:
    void LoadProjectPage(int page);
    void onTypeChosen(int row);
    void onFavChosen(int row);
    void onRowChanged(QTreeWidgetItem *item, int column);
    static void colourRow(QTreeWidgetItem *item);

    QLineEdit *edtkey = nullptr;
    QPushButton *btnsearch = nullptr;
    QComboBox *cbtype = nullptr;
    QComboBox *cbofav = nullptr;
    QTreeWidget *listpro = nullptr;
    PagingBar *pagingBar = nullptr; // "Panel2"
    QLabel *lblsumpage = nullptr;
    QPushButton *lblfirst = nullptr, *lblpre = nullptr, *lblnext = nullptr, *lbllast = nullptr;

    bool isCanCheck = false;
    int iCurPage = 1;
    int iSumPage = 0;
    int iprotype = -1;
    QString SearchKey;
    int favtype = 0;
};
