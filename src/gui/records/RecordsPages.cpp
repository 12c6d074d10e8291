#include "RecordsPages.h"

#include "gui/common/ChannelIdle.h"

#include "gui/common/UiColours.h"
#include "core/service/ServiceClient.h"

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

TFmList::TFmList(RecordKind kind, QWidget *parent) : QWidget(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("FmList"));
    setWindowTitle(records::captionOf(kind));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    topPanel = new QWidget;
    topPanel->setObjectName(QStringLiteral("RzPanel2"));
    topPanel->setFixedHeight(97);
    auto *top = new QVBoxLayout(topPanel);
    filterRow = new QWidget;
    filterRow->setObjectName(QStringLiteral("RzPanel3"));
    auto *fr = new QHBoxLayout(filterRow);
    fromPicker = picker("RzDateTimePicker1", QTime(0, 0, 0));
    toPicker = picker("RzDateTimePicker2", QTime(23, 59, 59));
    keywordEdit = new QLineEdit;
    keywordEdit->setObjectName(QStringLiteral("RzEdit1"));
    allDataCheck = new QCheckBox(QStringLiteral("所有数据"));
    allDataCheck->setObjectName(QStringLiteral("RzCheckBox1"));
    allDataCheck->setChecked(true);
    fr->addWidget(new QLabel(QStringLiteral("开始时间:")));
    fr->addWidget(fromPicker);
    fr->addWidget(new QLabel(QStringLiteral("结束时间:")));
    fr->addWidget(toPicker);
    fr->addWidget(new QLabel(QStringLiteral("关键字:")));
    fr->addWidget(keywordEdit);
    fr->addWidget(allDataCheck);
    fr->addStretch();
    top->addWidget(filterRow);
    auto *buttonRow = new QWidget;
    buttonRow->setObjectName(QStringLiteral("RzPanel4"));
    auto *br = new QHBoxLayout(buttonRow);
    br->setContentsMargins(0, 0, 0, 0);
    br->addStretch();
    queryButton = new QPushButton(QStringLiteral("查询"));
    queryButton->setObjectName(QStringLiteral("RzButton1"));
    br->addWidget(queryButton);
    top->addWidget(buttonRow);
    outer->addWidget(topPanel);

    list = new QTreeWidget;
    list->setObjectName(QStringLiteral("RzListView1"));
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid palette(midlight); }"));
    outer->addWidget(list, 1);

    auto *status = new QWidget;
    status->setObjectName(QStringLiteral("RzStatusBar1"));
    auto *sr = new QHBoxLayout(status);
    sr->setContentsMargins(6, 2, 6, 2);
    countPane = new QLabel;
    countPane->setObjectName(QStringLiteral("CountPan"));
    countPane->setStyleSheet(UiColours::textStyle(UiColours::link()));
    sr->addWidget(countPane);
    sr->addStretch();
    firstPane = linkPane("FirstPan", QStringLiteral("首页"));
    beforePane = linkPane("BeforePan", QStringLiteral("上一页"));
    nextPane = linkPane("NextPan", QStringLiteral("下一页"));
    endPane = linkPane("EndPan", QStringLiteral("尾页"));
    for (QPushButton *b : {firstPane, beforePane, nextPane, endPane})
        sr->addWidget(b);
    outer->addWidget(status);

    list->setHeaderLabels(records::headersOf(kind));
    connect(queryButton, &QPushButton::clicked, this, &TFmList::query);
    // Enter in the keyword field queries, as the button does.
    connect(keywordEdit, &QLineEdit::returnPressed, queryButton, &QPushButton::click);
    connect(firstPane, &QPushButton::clicked, this, &TFmList::firstPage);
    connect(beforePane, &QPushButton::clicked, this, &TFmList::previousPage);
    connect(nextPane, &QPushButton::clicked, this, &TFmList::nextPage);
    connect(endPane, &QPushButton::clicked, this, &TFmList::lastPage);
}

void TFmList::hideFilterRow()
{
    topPanel->setFixedHeight(topPanel->minimumHeight() - 60);
    filterRow->hide();
}

void TFmList::GetRecord(int page)
{
    // A page before the first is never asked for, whatever was clicked.
    page = qMax(1, page);
    const TGetAdjParam param =
        records::queryOf(m_kind, page, allDataCheck->isChecked(), fromPicker->dateTime(),
                         toPicker->dateTime(), keywordEdit->text());
    const tListRecord<TMoneyRecord> result =
        CodeClient->GetAddMoney(records::commandOf(m_kind), param);
    list->clear();
    list->setColumnCount(0);
    list->setHeaderLabels(records::headersOf(m_kind));
    if (result.Count >= 1 && result.Data) {
        // One repaint for the whole page.
        list->setUpdatesEnabled(false);
        QList<QTreeWidgetItem *> rows;
        for (const TMoneyRecord &r : *result.Data)
            rows.append(new QTreeWidgetItem(records::cellsOf(m_kind, r)));
        list->addTopLevelItems(rows);
        list->setUpdatesEnabled(true);
        PageData.cupage = page;
        PageData.Count = result.Count;
        ShowPages();
    }
    FitColumns();
}

void TFmList::ShowPages()
{
    const records::Pager p = records::pagerFor(PageData.cupage, PageData.Count);
    firstPane->setEnabled(p.firstEnabled);
    beforePane->setEnabled(p.beforeEnabled);
    nextPane->setEnabled(p.nextEnabled);
    endPane->setEnabled(p.endEnabled);
    countPane->setText(p.countText);
}

void TFmList::FitColumns()
{
    for (int c = 0; c < list->columnCount(); ++c)
        list->resizeColumnToContents(c);
}

TfmMoneRecord::TfmMoneRecord(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmMoneRecord"));
    setWindowTitle(QStringLiteral("现金记录"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("RzPageControl1"));
    outer->addWidget(tabs);
    AddListPage("rztbshtTabSheet1", QStringLiteral("充值记录"), RecordKind::Deposit);
    AddListPage("rztbshtTabSheet2", QStringLiteral("消费记录"), RecordKind::Spend);
    AddListPage("rztbshtTabSheet3", QStringLiteral("消费分成记录"), RecordKind::Commission);
    AddListPage("rztbshtTabSheet4", QStringLiteral("提现记录"), RecordKind::Withdrawal);
    AddListPage("rztbshtTabSheet5", QStringLiteral("下线分成记录"), RecordKind::DownlineCut);
    connect(tabs, &QTabWidget::currentChanged, this, &TfmMoneRecord::showTab);
}

void TfmMoneRecord::AddListPage(const char *sheetName, const QString &caption, RecordKind kind)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QLatin1String(sheetName));
    auto *l = new QVBoxLayout(sheet);
    l->setContentsMargins(0, 0, 0, 0);
    auto *recordList = new TFmList(kind);
    recordList->hideFilterRow();
    l->addWidget(recordList);
    lists.append(recordList);
    tabs->addTab(sheet, caption);
}

void TfmMoneRecord::firstLoad()
{
    if (tabs->currentIndex() != 0)
        tabs->setCurrentIndex(0); // shows and queries it
    else
        showTab(0);
}

void TfmMoneRecord::showTab(int index)
{
    if (index >= 0 && index < lists.size())
        lists.at(index)->GetRecord(1);
}

void TfmMoneRecord::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (e->spontaneous())
        return;
    // Back on the page the money may have moved: the tab in view is queried
    // afresh. The first showing is the opener's to load.
    if (std::exchange(m_shownBefore, true))
        whenChannelIdle(this, [this] {
            if (isVisible())
                showTab(tabs->currentIndex());
        });
}

TFmList *TfmMoneRecord::listOf(RecordKind kind) const
{
    for (TFmList *l : lists)
        if (l->kind() == kind)
            return l;
    return nullptr;
}
