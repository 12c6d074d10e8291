#include "ProjectListPage.h"

#include "core/projects/ProjectLists.h"
#include "core/service/ServiceClient.h"
#include "core/settings/AppPaths.h"
#include "gui/common/MessageBox.h"
#include "gui/common/PagingBar.h"
#include "gui/common/UiColours.h"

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

ProjectListPage::ProjectListPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("projectListPage"));
    setWindowTitle(QStringLiteral("项目管理"));

    auto *searchBar = new QWidget;
    searchBar->setObjectName(QStringLiteral("searchBar"));
    searchBar->setFixedHeight(49);
    auto *searchRow = new QHBoxLayout(searchBar);
    auto *searchLabel = new QLabel(QStringLiteral("搜索关键词："));
    searchLabel->setObjectName(QStringLiteral("searchLabel"));
    m_searchEdit = new QLineEdit;
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setPlaceholderText(QStringLiteral("请输入搜索关键词"));
    m_searchButton = new QPushButton(QStringLiteral("搜    索"));
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_typeCombo = new QComboBox;
    m_typeCombo->setObjectName(QStringLiteral("typeCombo"));
    m_typeCombo->addItems({QStringLiteral("--项目类型--"), QStringLiteral("收短信"),
                           QStringLiteral("发短信"), QStringLiteral("收发短信")});
    auto *collectedLabel = new QLabel(QStringLiteral("收藏类型："));
    collectedLabel->setObjectName(QStringLiteral("collectedLabel"));
    collectedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_collectedCombo = new QComboBox;
    m_collectedCombo->setObjectName(QStringLiteral("collectedCombo"));
    m_collectedCombo->addItems({QStringLiteral("-所有项目--"), QStringLiteral("已收藏")});
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(m_searchEdit, 1);
    searchRow->addWidget(m_searchButton);
    searchRow->addWidget(m_typeCombo);
    searchRow->addWidget(collectedLabel);
    searchRow->addWidget(m_collectedCombo);

    m_projectTree = new QTreeWidget;
    m_projectTree->setObjectName(QStringLiteral("projectTree"));
    m_projectTree->setRootIsDecorated(false);
    m_projectTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_projectTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_projectTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_projectTree->setHeaderLabels({QStringLiteral("项目ID"), QStringLiteral("项目名"),
                                    QStringLiteral("项目类型"), QStringLiteral("单价(元)"),
                                    QStringLiteral("项目地址"), QStringLiteral("状态"),
                                    QStringLiteral("收藏状态")});
    const int widths[ColumnCount] = {70, 150, 70, 60, 250, 50, 60};
    for (int c = 0; c < ColumnCount; ++c)
        m_projectTree->setColumnWidth(c, widths[c]);

    m_pagingBar = new PagingBar(QStringLiteral("pagingBar"), 32,
                                {"pageCountLabel", "firstPageButton", "previousPageButton",
                                 "nextPageButton", "lastPageButton"});
    m_pageCountLabel = m_pagingBar->countLabel;
    m_pageCountLabel->setText(QStringLiteral("总页数"));
    m_firstPageButton = m_pagingBar->first;
    m_previousPageButton = m_pagingBar->previous;
    m_nextPageButton = m_pagingBar->next;
    m_lastPageButton = m_pagingBar->last;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(searchBar);
    layout->addWidget(m_projectTree, 1);
    layout->addWidget(m_pagingBar);

    connect(m_searchButton, &QPushButton::clicked, this, &ProjectListPage::search);
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &ProjectListPage::search);
    connect(m_typeCombo, &QComboBox::activated, this, &ProjectListPage::onTypeChosen);
    connect(m_collectedCombo, &QComboBox::activated, this,
            &ProjectListPage::onCollectedFilterChosen);
    connect(m_projectTree, &QTreeWidget::itemChanged, this, &ProjectListPage::onRowChanged);
    connect(m_firstPageButton, &QPushButton::clicked, this, [this] { loadPage(1); });
    connect(m_previousPageButton, &QPushButton::clicked, this,
            [this] { loadPage(qMax(1, m_currentPage - 1)); });
    connect(m_nextPageButton, &QPushButton::clicked, this,
            [this] { loadPage(qMax(1, qMin(m_currentPage + 1, m_pageTotal))); });
    connect(m_lastPageButton, &QPushButton::clicked, this,
            [this] { loadPage(qMax(1, m_pageTotal)); });
}

void ProjectListPage::showList()
{
    m_projectType = -1;
    m_collectedFilter = 0;
    m_searchKey.clear();
    loadPage(1);
}

void ProjectListPage::search()
{
    m_projectType = m_typeCombo->currentIndex() - 1;
    m_searchKey = m_searchEdit->text().trimmed();
    loadPage(1);
}

void ProjectListPage::showProject(const QString &name)
{
    m_searchEdit->setText(name.trimmed());
    m_typeCombo->setCurrentIndex(0);
    m_collectedCombo->setCurrentIndex(0);
    m_collectedFilter = 0;
    search();
}

void ProjectListPage::onTypeChosen(int row)
{
    if (row - 1 == m_projectType)
        return;
    m_projectType = row - 1;
    loadPage(1);
}

void ProjectListPage::onCollectedFilterChosen(int row)
{
    if (row == m_collectedFilter)
        return;
    m_collectedFilter = row;
    loadPage(1);
}

void ProjectListPage::loadPage(int page)
{
    m_acceptTicks = false;
    m_projectTree->clear();
    m_currentPage = page;
    ProjectListParams p;
    p.pageNo = QString::number(page);
    p.size = QString::number(projects::ProjectPageSize);
    p.searchText = m_searchKey;
    p.listType = QString::number(m_collectedFilter);
    p.projectType = m_projectType < 0 ? QString() : QString::number(m_projectType);
    const ListResult<ProjectRecord> list = serviceClient->fetchProjects(p);
    const QList<ProjectRecord> rows =
        list.count > 0 && list.rows ? *list.rows : QList<ProjectRecord>();

    // The list shrank under a page chosen earlier (an uncollect on the last
    // page of the collected ones): show the last page there is instead.
    if (const int retry =
            projects::pageToRetry(page, list.count, int(rows.size()), projects::ProjectPageSize)) {
        loadPage(retry);
        return;
    }

    if (list.count > 0) {
        m_projectTree->setUpdatesEnabled(false);
        for (const ProjectRecord &r : rows) {
            auto *item = new QTreeWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setText(ColPid, r.projectId);
            item->setText(ColName, r.projectName);
            item->setText(ColType, projectTypeName(r.projectType));
            item->setText(ColCost, r.cost);
            item->setText(ColUrl, r.projectUrl);
            item->setText(ColState, r.state);
            item->setText(ColCollected, projects::collectedText(r.collected));
            item->setCheckState(ColPid,
                                projects::isCollected(r.collected) ? Qt::Checked : Qt::Unchecked);
            colourRow(item);
            m_projectTree->addTopLevelItem(item);
        }
        m_projectTree->setUpdatesEnabled(true);
        m_pageTotal = projects::pageCount(list.count, projects::ProjectPageSize);
        m_pagingBar->enableFor(m_currentPage, m_pageTotal);
        m_pageCountLabel->setText(QStringLiteral("页数 %1/%2 共%3条记录")
                                      .arg(m_currentPage)
                                      .arg(m_pageTotal)
                                      .arg(list.count));
        m_pagingBar->showAll(true);
        m_acceptTicks = true;
        return;
    }
    m_acceptTicks = true;
    m_pagingBar->showAll(false);
    if (list.count < 0) {
        // The service did not answer with a list: say so rather than offer
        // to add a project that may well exist.
        m_pageCountLabel->setText(serviceClient->errorMessage);
        m_pageCountLabel->setVisible(true);
        showInformationBox(serviceClient->errorMessage);
        return;
    }
    if (showMessageBox(QStringLiteral("没有相关的项目，是否立即添加一个项目？"),
                       QStringLiteral("提示"), MessageKind::Question) == MessageAnswer::Ok)
        emit pageRequested(PageKind::AddProject);
}

void ProjectListPage::onRowChanged(QTreeWidgetItem *item, int column)
{
    if (!m_acceptTicks || column != ColPid)
        return;
    const bool ticked = item->checkState(ColPid) == Qt::Checked;
    // The ticked state and the collected text always agree outside of a
    // change; a change of anything else is not the user's tick.
    if (ticked == (item->text(ColCollected) == projects::CollectedText))
        return;
    m_acceptTicks = false;
    const QString pid = item->text(ColPid);
    const QString caption = QStringLiteral("提示");
    if (!ticked) {
        if (serviceClient->removeFavoriteProject(pid)) {
            showMessageBox(QStringLiteral("取消收藏成功！"), caption, MessageKind::Information);
            item->setText(ColCollected, QStringLiteral("未收藏"));
        } else {
            showMessageBox(QStringLiteral("取消收藏失败！"), caption, MessageKind::Information);
            item->setText(ColCollected, projects::CollectedText);
            item->setCheckState(ColPid, Qt::Checked);
        }
    } else {
        if (serviceClient->addFavoriteProject(pid)) {
            showMessageBox(QStringLiteral("收藏项目成功！"), caption, MessageKind::Information);
            item->setText(ColCollected, projects::CollectedText);
        } else {
            showMessageBox(QStringLiteral("收藏项目失败！"), caption, MessageKind::Information);
            item->setText(ColCollected, QStringLiteral("未收藏"));
            item->setCheckState(ColPid, Qt::Unchecked);
        }
    }
    colourRow(item);
    m_projectTree->viewport()->update();
    m_acceptTicks = true;
    // A failed request may have been carried out all the same: the others
    // look again either way.
    emit collectionChanged();
}

void ProjectListPage::colourRow(QTreeWidgetItem *item)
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
