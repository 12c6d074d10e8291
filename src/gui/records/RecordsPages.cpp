#include "RecordsPages.h"

#include "gui/common/ChannelIdle.h"

#include "core/service/ServiceClient.h"
#include "gui/common/UiColours.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

using records::RecordKind;

namespace {

// A clickable pane of the status bar, drawn as a blue link.
QPushButton *linkPane(const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 2px 8px; }"
                                    "QPushButton:disabled { color: #a0a0a0; }")
                         .arg(UiColours::link().name()));
    b->setEnabled(false);
    return b;
}

QDateTimeEdit *picker(const char *name, QTime time)
{
    auto *p = new QDateTimeEdit(QDateTime(QDate::currentDate(), time));
    p->setObjectName(QLatin1String(name));
    p->setCalendarPopup(true);
    return p;
}

} // namespace

RecordList::RecordList(RecordKind kind, QWidget *parent) : QWidget(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("recordList"));
    setWindowTitle(records::captionOf(kind));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_topPanel = new QWidget;
    m_topPanel->setObjectName(QStringLiteral("topPanel"));
    m_topPanel->setFixedHeight(97);
    auto *top = new QVBoxLayout(m_topPanel);
    m_filterRow = new QWidget;
    m_filterRow->setObjectName(QStringLiteral("filterRow"));
    auto *fr = new QHBoxLayout(m_filterRow);
    m_fromPicker = picker("fromPicker", QTime(0, 0, 0));
    m_toPicker = picker("toPicker", QTime(23, 59, 59));
    m_keywordEdit = new QLineEdit;
    m_keywordEdit->setObjectName(QStringLiteral("keywordEdit"));
    m_allDataCheck = new QCheckBox(QStringLiteral("所有数据"));
    m_allDataCheck->setObjectName(QStringLiteral("allDataCheck"));
    m_allDataCheck->setChecked(true);
    fr->addWidget(new QLabel(QStringLiteral("开始时间:")));
    fr->addWidget(m_fromPicker);
    fr->addWidget(new QLabel(QStringLiteral("结束时间:")));
    fr->addWidget(m_toPicker);
    fr->addWidget(new QLabel(QStringLiteral("关键字:")));
    fr->addWidget(m_keywordEdit);
    fr->addWidget(m_allDataCheck);
    fr->addStretch();
    top->addWidget(m_filterRow);
    auto *buttonRow = new QWidget;
    buttonRow->setObjectName(QStringLiteral("buttonRow"));
    auto *br = new QHBoxLayout(buttonRow);
    br->setContentsMargins(0, 0, 0, 0);
    br->addStretch();
    m_queryButton = new QPushButton(QStringLiteral("查询"));
    m_queryButton->setObjectName(QStringLiteral("queryButton"));
    br->addWidget(m_queryButton);
    top->addWidget(buttonRow);
    outer->addWidget(m_topPanel);

    m_recordTree = new QTreeWidget;
    m_recordTree->setObjectName(QStringLiteral("recordTree"));
    m_recordTree->setRootIsDecorated(false);
    m_recordTree->setUniformRowHeights(true);
    m_recordTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_recordTree->setStyleSheet(
        QStringLiteral("QTreeView::item { border: 1px solid palette(midlight); }"));
    outer->addWidget(m_recordTree, 1);

    auto *statusBar = new QWidget;
    statusBar->setObjectName(QStringLiteral("statusBar"));
    auto *sr = new QHBoxLayout(statusBar);
    sr->setContentsMargins(6, 2, 6, 2);
    m_countLabel = new QLabel;
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    m_countLabel->setStyleSheet(UiColours::textStyle(UiColours::link()));
    sr->addWidget(m_countLabel);
    sr->addStretch();
    m_firstPageButton = linkPane("firstPageButton", QStringLiteral("首页"));
    m_previousPageButton = linkPane("previousPageButton", QStringLiteral("上一页"));
    m_nextPageButton = linkPane("nextPageButton", QStringLiteral("下一页"));
    m_lastPageButton = linkPane("lastPageButton", QStringLiteral("尾页"));
    for (QPushButton *b :
         {m_firstPageButton, m_previousPageButton, m_nextPageButton, m_lastPageButton})
        sr->addWidget(b);
    outer->addWidget(statusBar);

    m_recordTree->setHeaderLabels(records::headersOf(kind));
    connect(m_queryButton, &QPushButton::clicked, this, &RecordList::query);
    // Enter in the keyword field queries, as the button does.
    connect(m_keywordEdit, &QLineEdit::returnPressed, m_queryButton, &QPushButton::click);
    connect(m_firstPageButton, &QPushButton::clicked, this, &RecordList::firstPage);
    connect(m_previousPageButton, &QPushButton::clicked, this, &RecordList::previousPage);
    connect(m_nextPageButton, &QPushButton::clicked, this, &RecordList::nextPage);
    connect(m_lastPageButton, &QPushButton::clicked, this, &RecordList::lastPage);
}

void RecordList::hideFilterRow()
{
    m_topPanel->setFixedHeight(m_topPanel->minimumHeight() - 60);
    m_filterRow->hide();
}

void RecordList::loadPage(int page)
{
    // A page before the first is never asked for, whatever was clicked.
    page = qMax(1, page);
    const PageQueryParams param =
        records::queryOf(m_kind, page, m_allDataCheck->isChecked(), m_fromPicker->dateTime(),
                         m_toPicker->dateTime(), m_keywordEdit->text());
    const ListResult<MoneyRecord> result =
        serviceClient->fetchMoneyRecords(records::commandOf(m_kind), param);
    m_recordTree->clear();
    m_recordTree->setColumnCount(0);
    m_recordTree->setHeaderLabels(records::headersOf(m_kind));
    if (result.count >= 1 && result.rows) {
        // One repaint for the whole page.
        m_recordTree->setUpdatesEnabled(false);
        QList<QTreeWidgetItem *> rows;
        for (const MoneyRecord &r : *result.rows)
            rows.append(new QTreeWidgetItem(records::cellsOf(m_kind, r)));
        m_recordTree->addTopLevelItems(rows);
        m_recordTree->setUpdatesEnabled(true);
        m_pageState.page = page;
        m_pageState.count = result.count;
        showPaging();
    }
    fitColumns();
}

void RecordList::showPaging()
{
    const records::Pager p = records::pagerFor(m_pageState.page, m_pageState.count);
    m_firstPageButton->setEnabled(p.firstEnabled);
    m_previousPageButton->setEnabled(p.beforeEnabled);
    m_nextPageButton->setEnabled(p.nextEnabled);
    m_lastPageButton->setEnabled(p.endEnabled);
    m_countLabel->setText(p.countText);
}

void RecordList::fitColumns()
{
    for (int c = 0; c < m_recordTree->columnCount(); ++c)
        m_recordTree->resizeColumnToContents(c);
}

MoneyRecordsPage::MoneyRecordsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("moneyRecordsPage"));
    setWindowTitle(QStringLiteral("现金记录"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabs"));
    outer->addWidget(m_tabs);
    addListPage("depositTab", QStringLiteral("充值记录"), RecordKind::Deposit);
    addListPage("spendTab", QStringLiteral("消费记录"), RecordKind::Spend);
    addListPage("commissionTab", QStringLiteral("消费分成记录"), RecordKind::Commission);
    addListPage("withdrawalTab", QStringLiteral("提现记录"), RecordKind::Withdrawal);
    addListPage("downlineCutTab", QStringLiteral("下线分成记录"), RecordKind::DownlineCut);
    connect(m_tabs, &QTabWidget::currentChanged, this, &MoneyRecordsPage::showTab);
}

void MoneyRecordsPage::addListPage(const char *sheetName, const QString &caption, RecordKind kind)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QLatin1String(sheetName));
    auto *l = new QVBoxLayout(sheet);
    l->setContentsMargins(0, 0, 0, 0);
    auto *recordList = new RecordList(kind);
    recordList->hideFilterRow();
    l->addWidget(recordList);
    m_lists.append(recordList);
    m_tabs->addTab(sheet, caption);
}

void MoneyRecordsPage::firstLoad()
{
    if (m_tabs->currentIndex() != 0)
        m_tabs->setCurrentIndex(0); // shows and queries it
    else
        showTab(0);
}

void MoneyRecordsPage::showTab(int index)
{
    if (index >= 0 && index < m_lists.size())
        m_lists.at(index)->loadPage(1);
}

void MoneyRecordsPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (e->spontaneous())
        return;
    // Back on the page the money may have moved: the tab in view is queried
    // afresh. The first showing is the opener's to load.
    if (std::exchange(m_shownBefore, true))
        whenChannelIdle(this, [this] {
            if (isVisible())
                showTab(m_tabs->currentIndex());
        });
}

RecordList *MoneyRecordsPage::listOf(RecordKind kind) const
{
    for (RecordList *l : m_lists)
        if (l->kind() == kind)
            return l;
    return nullptr;
}
