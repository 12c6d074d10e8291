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
class TFmList : public QWidget {
    Q_OBJECT
public:
    explicit TFmList(records::RecordKind kind = records::RecordKind::Sms,
                     QWidget *parent = nullptr);

    records::RecordKind kind() const { return m_kind; }
    // Queries page `page` and shows it; a failed or empty query leaves an
    // empty list with the kind's columns.
    void GetRecord(int page);
    // Only the "查询" button stays above the list (the money-record tabs).
    void hideFilterRow();

    // The paging state of the last query that found records.
    struct SetData {
        int cupage = 0;
        int Count = 0;
    };
    const SetData &pageData() const { return PageData; }

public slots:
    void query() { GetRecord(1); }
    void firstPage() { GetRecord(1); }
    void previousPage() { GetRecord(PageData.cupage - 1); }
    void nextPage() { GetRecord(PageData.cupage + 1); }
    void lastPage() { GetRecord(records::pageCount(PageData.Count)); }

private:
    void ShowPages();
    void FitColumns();

    records::RecordKind m_kind;
    SetData PageData;
    QWidget *topPanel = nullptr;         // "RzPanel2"
    QWidget *filterRow = nullptr;        // "RzPanel3"
    QDateTimeEdit *fromPicker = nullptr; // "RzDateTimePicker1"
    QDateTimeEdit *toPicker = nullptr;   // "RzDateTimePicker2"
    QLineEdit *keywordEdit = nullptr;    // "RzEdit1"
    QCheckBox *allDataCheck = nullptr;   // "RzCheckBox1"
    QPushButton *queryButton = nullptr;  // "RzButton1"
    QTreeWidget *list = nullptr;         // "RzListView1"
    QLabel *countPane = nullptr;         // "CountPan"
    QPushButton *firstPane = nullptr;    // "FirstPan"
    QPushButton *beforePane = nullptr;   // "BeforePan"
    QPushButton *nextPane = nullptr;     // "NextPan"
    QPushButton *endPane = nullptr;      // "EndPan"
};

// "现金记录": the five money lists in tabs; a tab's list is queried afresh,
// page 1, each time the tab is shown, and each time the page is shown again.
class TfmMoneRecord : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 9;
    explicit TfmMoneRecord(QWidget *parent = nullptr);

    // Shows the first tab and queries its list (what opening the page does).
    void firstLoad();
    TFmList *listOf(records::RecordKind kind) const;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void AddListPage(const char *sheetName, const QString &caption, records::RecordKind kind);
    void showTab(int index);

    QTabWidget *tabs = nullptr; // "RzPageControl1"
    QList<TFmList *> lists;
    bool m_shownBefore = false;
};
