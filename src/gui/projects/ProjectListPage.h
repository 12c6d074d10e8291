#pragma once

#include "core/service/ServiceRecords.h"
#include "gui/common/PageKind.h"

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
class ProjectListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 2;

    explicit ProjectListPage(QWidget *parent = nullptr);

    // What the main window does when it opens the page: no filters, page 1.
    void showList();

    int currentPage() const { return m_currentPage; }
    int pageTotal() const { return m_pageTotal; }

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
    void loadPage(int page);
    void onTypeChosen(int row);
    void onCollectedFilterChosen(int row);
    void onRowChanged(QTreeWidgetItem *item, int column);
    static void colourRow(QTreeWidgetItem *item);

    QLineEdit *m_searchEdit = nullptr;
    QPushButton *m_searchButton = nullptr;
    QComboBox *m_typeCombo = nullptr;
    QComboBox *m_collectedCombo = nullptr;
    QTreeWidget *m_projectTree = nullptr;
    PagingBar *m_pagingBar = nullptr;
    QLabel *m_pageCountLabel = nullptr;
    QPushButton *m_firstPageButton = nullptr, *m_previousPageButton = nullptr,
                *m_nextPageButton = nullptr, *m_lastPageButton = nullptr;

    bool m_acceptTicks = false;
    int m_currentPage = 1;
    int m_pageTotal = 0;
    int m_projectType = -1;
    QString m_searchKey;
    int m_collectedFilter = 0;
};
