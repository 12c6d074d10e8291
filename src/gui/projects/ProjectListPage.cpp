#include "ProjectListPage.h"

#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"
#include "core/settings/AppPaths.h"
#include "gui/common/PagingBar.h"
#include "core/projects/ProjectLists.h"
#include "core/service/ServiceClient.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Columns of listpro.
enum Column { ColPid, ColName, ColType, ColCost, ColUrl, ColState, ColCollected, ColumnCount };

} // namespace

Tframepro::Tframepro(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("framepro"));
    setWindowTitle(QStringLiteral("项目管理"));

    auto *top = new QWidget;
    top->setObjectName(QStringLiteral("Panel1"));
    top->setFixedHeight(49);
    auto *topRow = new QHBoxLayout(top);
    auto *label1 = new QLabel(QStringLiteral("搜索关键词："));
    label1->setObjectName(QStringLiteral("Label1"));
    edtkey = new QLineEdit;
    edtkey->setObjectName(QStringLiteral("edtkey"));
    edtkey->setPlaceholderText(QStringLiteral("请输入搜索关键词"));
    btnsearch = new QPushButton(QStringLiteral("搜    索"));
    btnsearch->setObjectName(QStringLiteral("btnsearch"));
    cbtype = new QComboBox;
    cbtype->setObjectName(QStringLiteral("cbtype"));
    cbtype->addItems({QStringLiteral("--项目类型--"), QStringLiteral("收短信"),
                      QStringLiteral("发短信"), QStringLiteral("收发短信")});
    auto *label2 = new QLabel(QStringLiteral("收藏类型："));
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cbofav = new QComboBox;
    cbofav->setObjectName(QStringLiteral("cbofav"));
    cbofav->addItems({QStringLiteral("-所有项目--"), QStringLiteral("已收藏")});
    topRow->addWidget(label1);
    topRow->addWidget(edtkey, 1);
    topRow->addWidget(btnsearch);
    topRow->addWidget(cbtype);
    topRow->addWidget(label2);
    topRow->addWidget(cbofav);

    listpro = new QTreeWidget;
    listpro->setObjectName(QStringLiteral("listpro"));
    listpro->setRootIsDecorated(false);
    listpro->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listpro->setSelectionBehavior(QAbstractItemView::SelectRows);
    listpro->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listpro->setHeaderLabels({QStringLiteral("项目ID"), QStringLiteral("项目名"),
                              QStringLiteral("项目类型"), QStringLiteral("单价(元)"),
                              QStringLiteral("项目地址"), QStringLiteral("状态"),
                              QStringLiteral("收藏状态")});
    const int widths[ColumnCount] = {70, 150, 70, 60, 250, 50, 60};
    for (int c = 0; c < ColumnCount; ++c)
        listpro->setColumnWidth(c, widths[c]);

    pagingBar = new PagingBar(QStringLiteral("Panel2"), 32,
                              {"lblsumpage", "lblfirst", "lblpre", "lblnext", "lbllast"});
    lblsumpage = pagingBar->countLabel;
    lblsumpage->setText(QStringLiteral("总页数"));
    lblfirst = pagingBar->first;
    lblpre = pagingBar->previous;
    lblnext = pagingBar->next;
    lbllast = pagingBar->last;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(top);
    layout->addWidget(listpro, 1);
    layout->addWidget(pagingBar);

    connect(btnsearch, &QPushButton::clicked, this, &Tframepro::search);
    connect(edtkey, &QLineEdit::returnPressed, this, &Tframepro::search);
    connect(cbtype, &QComboBox::activated, this, &Tframepro::onTypeChosen);
    connect(cbofav, &QComboBox::activated, this, &Tframepro::onFavChosen);
    connect(listpro, &QTreeWidget::itemChanged, this, &Tframepro::onRowChanged);
    connect(lblfirst, &QPushButton::clicked, this, [this] { LoadProjectPage(1); });
    connect(lblpre, &QPushButton::clicked, this,
            [this] { LoadProjectPage(qMax(1, iCurPage - 1)); });
    connect(lblnext, &QPushButton::clicked, this,
            [this] { LoadProjectPage(qMax(1, qMin(iCurPage + 1, iSumPage))); });
    connect(lbllast, &QPushButton::clicked, this, [this] { LoadProjectPage(qMax(1, iSumPage)); });
}

void Tframepro::showlist()
{
    iprotype = -1;
    favtype = 0;
    SearchKey.clear();
    LoadProjectPage(1);
}

void Tframepro::search()
{
    iprotype = cbtype->currentIndex() - 1;
    SearchKey = edtkey->text().trimmed();
    LoadProjectPage(1);
}

void Tframepro::showProject(const QString &name)
{
    edtkey->setText(name.trimmed());
    cbtype->setCurrentIndex(0);
    cbofav->setCurrentIndex(0);
    favtype = 0;
    search();
}

void Tframepro::onTypeChosen(int row)
{
    if (row - 1 == iprotype)
        return;
    iprotype = row - 1;
    LoadProjectPage(1);
}

void Tframepro::onFavChosen(int row)
{
    if (row == favtype)
        return;
    favtype = row;
    LoadProjectPage(1);
}

void Tframepro::LoadProjectPage(int page)
{
    isCanCheck = false;
    listpro->clear();
    iCurPage = page;
    tFavParam p;
    p.Pno = QString::number(page);
    p.size = QString::number(projects::ProjectPageSize);
    p.pname = SearchKey;
    p.atype = QString::number(favtype);
    p.protype = iprotype < 0 ? QString() : QString::number(iprotype);
    const tListRecord<tProRecord> list = CodeClient->GetFavList(p);
    const QList<tProRecord> rows = list.Count > 0 && list.Data ? *list.Data : QList<tProRecord>();

    // The list shrank under a page chosen earlier (an uncollect on the last
    // page of the collected ones): show the last page there is instead.
    if (const int retry =
            projects::pageToRetry(page, list.Count, int(rows.size()), projects::ProjectPageSize)) {
        LoadProjectPage(retry);
        return;
    }

    if (list.Count > 0) {
        listpro->setUpdatesEnabled(false);
        for (const tProRecord &r : rows) {
            auto *item = new QTreeWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setText(ColPid, r.PID);
            item->setText(ColName, r.PName);
            item->setText(ColType, ProTypeName(r.Protype));
            item->setText(ColCost, r.Cost);
            item->setText(ColUrl, r.PUrl);
            item->setText(ColState, r.State);
            item->setText(ColCollected, projects::collectedText(r.IsCollect));
            item->setCheckState(ColPid,
                                projects::isCollected(r.IsCollect) ? Qt::Checked : Qt::Unchecked);
            colourRow(item);
            listpro->addTopLevelItem(item);
        }
        listpro->setUpdatesEnabled(true);
        iSumPage = projects::pageCount(list.Count, projects::ProjectPageSize);
        pagingBar->enableFor(iCurPage, iSumPage);
        lblsumpage->setText(
            QStringLiteral("页数 %1/%2 共%3条记录").arg(iCurPage).arg(iSumPage).arg(list.Count));
        pagingBar->showAll(true);
        isCanCheck = true;
        return;
    }
    isCanCheck = true;
    pagingBar->showAll(false);
    if (list.Count < 0) {
        // The service did not answer with a list: say so rather than offer
        // to add a project that may well exist.
        lblsumpage->setText(CodeClient->CodeErrMsg);
        lblsumpage->setVisible(true);
        AppMessageBox(CodeClient->CodeErrMsg);
        return;
    }
    if (ShowMsg(QStringLiteral("没有相关的项目，是否立即添加一个项目？"), QStringLiteral("提示"),
                MsgKind::Question) == MsgAnswer::Ok)
        emit pageRequested(PageKind::AddProject);
}

void Tframepro::onRowChanged(QTreeWidgetItem *item, int column)
{
    if (!isCanCheck || column != ColPid)
        return;
    const bool ticked = item->checkState(ColPid) == Qt::Checked;
    // The ticked state and the collected text always agree outside of a
    // change; a change of anything else is not the user's tick.
    if (ticked == (item->text(ColCollected) == projects::CollectedText))
        return;
    isCanCheck = false;
    const QString pid = item->text(ColPid);
    const QString caption = QStringLiteral("提示");
    if (!ticked) {
        if (CodeClient->DelPro(pid)) {
            ShowMsg(QStringLiteral("取消收藏成功！"), caption, MsgKind::Information);
            item->setText(ColCollected, QStringLiteral("未收藏"));
        } else {
            ShowMsg(QStringLiteral("取消收藏失败！"), caption, MsgKind::Information);
            item->setText(ColCollected, projects::CollectedText);
            item->setCheckState(ColPid, Qt::Checked);
        }
    } else {
        if (CodeClient->FavPro(pid)) {
            ShowMsg(QStringLiteral("收藏项目成功！"), caption, MsgKind::Information);
            item->setText(ColCollected, projects::CollectedText);
        } else {
            ShowMsg(QStringLiteral("收藏项目失败！"), caption, MsgKind::Information);
            item->setText(ColCollected, QStringLiteral("未收藏"));
            item->setCheckState(ColPid, Qt::Unchecked);
        }
    }
    colourRow(item);
    listpro->viewport()->update();
    isCanCheck = true;
    // A failed request may have been carried out all the same: the others
    // look again either way.
    emit collectionChanged();
}

void Tframepro::colourRow(QTreeWidgetItem *item)
{
    QColor colour = QApplication::palette().color(QPalette::Text);
    switch (projects::projectRowColour(item->text(ColCollected), item->text(ColState))) {
    case projects::RowColour::NotNormal:
        colour = UiColours::alert();
        break;
    case projects::RowColour::Collected:
        colour = UiColours::link();
        break;
    case projects::RowColour::Plain:
        break;
    }
    for (int c = 0; c < ColumnCount; ++c)
        item->setForeground(c, colour);
}
