#pragma once

#include "core/records/RecordKinds.h"

#include <QWidget>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

// One paged record list of a kind: SMS received, spending, deposits, the two
// commissions or withdrawals, 30 records a page.
class RecordList : public QWidget {
    Q_OBJECT
public:
    explicit RecordList(records::RecordKind kind = records::RecordKind::Sms,
                        QWidget *parent = nullptr);

    records::RecordKind kind() const { return m_kind; }
    // Queries page `page` and shows it; a failed or empty query leaves an
    // empty list with the kind's columns.
    void loadPage(int page);
    // Only the "查询" button stays above the list (the money-record tabs).
    void hideFilterRow();

    // The paging state of the last query that found records.
    struct PageState {
        int page = 0;
        int count = 0;
    };
    const PageState &pageState() const { return m_pageState; }

public slots:
    void query() { loadPage(1); }
    void firstPage() { loadPage(1); }
    void previousPage() { loadPage(m_pageState.page - 1); }
    void nextPage() { loadPage(m_pageState.page + 1); }
    void lastPage() { loadPage(records::pageCount(m_pageState.count)); }

private:
    void showPaging();
    void fitColumns();

    records::RecordKind m_kind;
    PageState m_pageState;
    QWidget *m_topPanel = nullptr;
    QWidget *m_filterRow = nullptr;
    QDateTimeEdit *m_fromPicker = nullptr;
    QDateTimeEdit *m_toPicker = nullptr;
    QLineEdit *m_keywordEdit = nullptr;
    QCheckBox *m_allDataCheck = nullptr;
    QPushButton *m_queryButton = nullptr;
    QTreeWidget *m_recordTree = nullptr;
    QLabel *m_countLabel = nullptr;
    QPushButton *m_firstPageButton = nullptr;
    QPushButton *m_previousPageButton = nullptr;
    QPushButton *m_nextPageButton = nullptr;
    QPushButton *m_lastPageButton = nullptr;
};

// "现金记录": the five money lists in tabs; a tab's list is queried afresh,
// page 1, each time the tab is shown, and each time the page is shown again.
class MoneyRecordsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 9;
    explicit MoneyRecordsPage(QWidget *parent = nullptr);

    // Shows the first tab and queries its list (what opening the page does).
    void firstLoad();
    RecordList *listOf(records::RecordKind kind) const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void addListPage(const char *sheetName, const QString &caption, records::RecordKind kind);
    void showTab(int index);

    QTabWidget *m_tabs = nullptr;
    QList<RecordList *> m_lists;
    bool m_shownBefore = false;
};
