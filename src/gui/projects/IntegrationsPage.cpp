#include "IntegrationsPage.h"

#include "core/projects/ProjectLists.h"
#include "core/service/ServiceClient.h"
#include "gui/common/ExactDoubleSpinBox.h"
#include "gui/common/ExactSpinBox.h"
#include "gui/common/FieldLabels.h"
#include "gui/common/FocusOutMute.h"
#include "gui/common/MessageBox.h"
#include "gui/common/PagingBar.h"
#include "gui/common/UiColours.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QComboBox *yesNoBox(const char *name)
{
    auto *box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    box->addItems({QStringLiteral("否"), QStringLiteral("是")});
    box->setCurrentIndex(0);
    return box;
}

QLabel *namedLabel(const char *name, const QString &text)
{
    auto *l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    return l;
}

QPointer<EditIntegrationDialog> editDialog;

// A row whose integration ID the service did not send readably.
const QString UnreadableIdText = QStringLiteral("该对接的编号无法识别，请刷新列表后再试！");

} // namespace

// ---- the edit dialog ---------------------------------------------------------

EditIntegrationDialog *EditIntegrationDialog::instance()
{
    if (!editDialog) {
        editDialog = new EditIntegrationDialog;
        // It outlives every page; it goes with the application.
        qAddPostRoutine([] { delete editDialog.data(); });
    }
    return editDialog;
}

EditIntegrationDialog::EditIntegrationDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("editIntegrationDialog"));
    setWindowTitle(QStringLiteral("编辑对接"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    auto *form = new QFormLayout(this);
    m_userKeyEdit = new QLineEdit;
    m_userKeyEdit->setObjectName(QStringLiteral("userKeyEdit"));
    m_merchantKeyEdit = new QLineEdit;
    m_merchantKeyEdit->setObjectName(QStringLiteral("merchantKeyEdit"));
    m_userPublicCombo = yesNoBox("userPublicCombo");
    m_merchantPublicCombo = yesNoBox("merchantPublicCombo");
    form->addRow(namedLabel("firstFieldLabel", QStringLiteral("用户对接KEY:")), m_userKeyEdit);
    form->addRow(namedLabel("secondFieldLabel", QStringLiteral("商户对接KEY:")), m_merchantKeyEdit);
    form->addRow(namedLabel("userPublicLabel", QStringLiteral("对用户公开:")), m_userPublicCombo);
    form->addRow(namedLabel("merchantPublicLabel", QStringLiteral("对商户公开:")),
                 m_merchantPublicCombo);
    m_submitButton = new QPushButton(QStringLiteral("提交"));
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setDefault(true);
    m_closeButton = new QPushButton(QStringLiteral("关闭"));
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_submitButton);
    buttons->addWidget(m_closeButton);
    form->addRow(buttons);
    connect(m_submitButton, &QPushButton::clicked, this, [this] { done(Submitted); });
    // "关闭" closes without submitting, as the close box does.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // The rows' labels are set as widgets, which a form row takes as no
    // buddy: screen readers name each field after its label.
    labelFields(this);
}

void EditIntegrationDialog::fill(const QString &userKey, const QString &merchantKey,
                                 const QString &userPublic, const QString &merchantPublic)
{
    m_userKeyEdit->setText(userKey);
    m_merchantKeyEdit->setText(merchantKey);
    // The row shows 是/否; choosing the row with that text keeps what is
    // shown and what is submitted in step.
    m_userPublicCombo->setCurrentIndex(userPublic == QStringLiteral("是") ? 1 : 0);
    m_merchantPublicCombo->setCurrentIndex(merchantPublic == QStringLiteral("是") ? 1 : 0);
}

EditIntegrationParams EditIntegrationDialog::param(const QString &integrationId) const
{
    EditIntegrationParams p;
    p.integrationId = integrationId;
    p.userKey = m_userKeyEdit->text();
    p.merchantKey = m_merchantKeyEdit->text();
    p.userPublic = QString::number(m_userPublicCombo->currentIndex());
    p.merchantPublic = QString::number(m_merchantPublicCombo->currentIndex());
    return p;
}

// ---- one list of integrations ----------------------------------------------------

IntegrationList::IntegrationList(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("integrationList%1").arg(int(kind)));
    m_integrationTree = new QTreeWidget;
    m_integrationTree->setObjectName(QStringLiteral("integrationTree"));
    m_integrationTree->setRootIsDecorated(false);
    m_integrationTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_integrationTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both colours from one pair, so the rows stay readable on a dark desktop.
    m_integrationTree->setStyleSheet(
        QStringLiteral("QTreeWidget { background: %1; color: %2; }")
            .arg(UiColours::taskArea().name(), UiColours::taskText().name()));
    m_integrationTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rows are kept in the order of their project ID, compared as text.
    m_integrationTree->setSortingEnabled(true);
    m_integrationTree->sortByColumn(0, Qt::AscendingOrder);

    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("contextMenu"));
    auto addItem = [this](QAction *&action, const char *name, const QString &text) {
        action = m_contextMenu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(false);
    };
    addItem(m_addAction, "addAction", QStringLiteral("新增对接"));
    addItem(m_deleteAction, "deleteAction", QStringLiteral("删除对接"));
    addItem(m_editAction, "editAction", QStringLiteral("编辑对接"));
    addItem(m_joinAction, "joinAction", QStringLiteral("加入对接"));
    addItem(m_leaveAction, "leaveAction", QStringLiteral("退出对接"));
    m_addAction->setEnabled(true);
    connect(m_contextMenu, &QMenu::aboutToShow, this, &IntegrationList::updateMenu);
    connect(m_integrationTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) {
                m_contextMenu->popup(m_integrationTree->viewport()->mapToGlobal(at));
            });
    connect(m_addAction, &QAction::triggered, this, &IntegrationList::addRequested);
    connect(m_deleteAction, &QAction::triggered, this, &IntegrationList::onDeleteTriggered);
    connect(m_editAction, &QAction::triggered, this, &IntegrationList::onEditTriggered);
    connect(m_joinAction, &QAction::triggered, this, &IntegrationList::onJoinTriggered);
    connect(m_leaveAction, &QAction::triggered, this, &IntegrationList::onLeaveTriggered);

    m_footerBar = new PagingBar(QStringLiteral("footerBar"), 32,
                                {"pageCountLabel", "firstPageButton", "previousPageButton",
                                 "nextPageButton", "lastPageButton"});
    m_footerBar->countLabel->setText(QStringLiteral("总页数："));
    connect(m_footerBar->first, &QPushButton::clicked, this, [this] { loadPage(1); });
    connect(m_footerBar->previous, &QPushButton::clicked, this,
            [this] { loadPage(qMax(1, currentPage - 1)); });
    connect(m_footerBar->next, &QPushButton::clicked, this,
            [this] { loadPage(projects::clampPage(currentPage + 1, pageTotal)); });
    connect(m_footerBar->last, &QPushButton::clicked, this,
            [this] { loadPage(qMax(1, pageTotal)); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_integrationTree, 1);
    layout->addWidget(m_footerBar);
    setColumns();
}

void IntegrationList::setColumns()
{
    switch (m_kind) {
    case Kind::MyCreated:
        m_integrationTree->setHeaderLabels(
            {QStringLiteral("项目ID"), QStringLiteral("项目名称"), QStringLiteral("用户价格"),
             QStringLiteral("卡商提成"), QStringLiteral("用户对接KEY"),
             QStringLiteral("卡商对接KEY"), QStringLiteral("对用户公开"),
             QStringLiteral("对卡商公开")});
        break;
    case Kind::MyJoined:
        m_integrationTree->setHeaderLabels({QStringLiteral("项目ID"), QStringLiteral("项目名称"),
                                            QStringLiteral("创建用户"),
                                            QStringLiteral("用户扣除金额")});
        break;
    case Kind::Public:
        m_integrationTree->setHeaderLabels({QStringLiteral("项目ID"), QStringLiteral("项目名称"),
                                            QStringLiteral("创建用户"), QStringLiteral("用户价格"),
                                            QStringLiteral("说明"), QString()});
        break;
    }
}

void IntegrationList::loadPage(int p)
{
    currentPage = p;
    PageQueryParams param;
    param.pageNo = QString::number(p);
    param.size = QString::number(projects::IntegrationPageSize);
    param.kind = m_kind == Kind::MyCreated ? QString() : QStringLiteral("0");
    const ListResult<IntegrationRecord> list = m_kind == Kind::MyJoined
                                                   ? serviceClient->fetchMyIntegrations(param)
                                                   : serviceClient->fetchIntegrations(param);
    // Copied at once: the next list request refills the client's list.
    const QList<IntegrationRecord> rows =
        list.count > 0 && list.rows ? *list.rows : QList<IntegrationRecord>();
    if (const int retry =
            projects::pageToRetry(p, list.count, int(rows.size()), projects::IntegrationPageSize)) {
        loadPage(retry);
        return;
    }
    setColumns();
    m_integrationTree->clear();
    if (list.count > 0) {
        pageTotal = projects::pageCount(list.count, projects::IntegrationPageSize);
        m_footerBar->showAll(true);
        m_footerBar->countLabel->setText(QStringLiteral("页数：%1/%2").arg(p).arg(pageTotal));
        m_footerBar->enableFor(p, pageTotal);
    } else {
        pageTotal = 0;
        m_footerBar->showAll(false);
        if (list.count < 0) {
            // The list could not be read: say why where the count goes.
            m_footerBar->countLabel->setText(serviceClient->errorMessage);
            m_footerBar->countLabel->setVisible(true);
        }
    }
    for (const IntegrationRecord &r : rows) {
        QStringList texts{r.projectId, r.projectName};
        switch (m_kind) {
        case Kind::MyCreated:
            texts << r.cost << r.merchantPrice << r.userKey << r.merchantKey
                  << projects::yesNoText(r.userPublic) << projects::yesNoText(r.merchantPublic);
            break;
        case Kind::MyJoined:
            texts << r.userName << r.cost;
            break;
        case Kind::Public:
            texts << r.userName << r.cost << r.info << projects::joinedText(r.isAdd);
            break;
        }
        auto *item = new QTreeWidgetItem(texts);
        // Only a real ID is kept: a row without one must not act on "0".
        bool idOk = false;
        const qint64 integrationId = r.integrationId.trimmed().toLongLong(&idOk);
        if (idOk && integrationId > 0)
            item->setData(0, Qt::UserRole, integrationId);
        if (texts.last() == projects::JoinedText)
            for (int c = 0; c < texts.size(); ++c)
                item->setForeground(c, UiColours::link());
        m_integrationTree->addTopLevelItem(item);
    }
    for (int c = 0; c < m_integrationTree->columnCount(); ++c)
        m_integrationTree->resizeColumnToContents(c);
}

QString IntegrationList::focusedIntegrationId() const
{
    const QTreeWidgetItem *item = m_integrationTree->currentItem();
    const QVariant id = item ? item->data(0, Qt::UserRole) : QVariant();
    return id.isValid() ? QString::number(id.toLongLong()) : QString();
}

void IntegrationList::updateMenu()
{
    for (QAction *a : {m_deleteAction, m_editAction, m_joinAction, m_leaveAction})
        a->setEnabled(false);
    const QTreeWidgetItem *item = m_integrationTree->currentItem();
    if (!item || !item->isSelected())
        return;
    m_deleteAction->setEnabled(m_kind == Kind::MyCreated);
    m_editAction->setEnabled(m_kind == Kind::MyCreated);
    m_joinAction->setEnabled(m_kind == Kind::Public);
    m_leaveAction->setEnabled(m_kind == Kind::MyJoined || m_kind == Kind::Public);
    if (m_kind == Kind::Public) {
        const bool joined = item->text(item->columnCount() - 1) == projects::JoinedText;
        m_joinAction->setEnabled(!joined);
        // Not joined: nothing to leave.
        m_leaveAction->setEnabled(joined);
    }
}

void IntegrationList::onDeleteTriggered()
{
    if (m_kind == Kind::MyCreated)
        runRowAction(&ServiceClient::deleteIntegration, QStringLiteral("删除对接成功！"));
}

void IntegrationList::onEditTriggered()
{
    const QTreeWidgetItem *item = m_integrationTree->currentItem();
    if (m_kind != Kind::MyCreated || !item)
        return;
    const QString id = focusedIntegrationId();
    if (id.isEmpty()) {
        showInformationBox(UnreadableIdText);
        return;
    }
    EditIntegrationDialog *dialog = EditIntegrationDialog::instance();
    dialog->fill(item->text(4), item->text(5), item->text(6), item->text(7));
    // Centred on the window the page is in; the dialog itself belongs to no page.
    dialog->adjustSize();
    dialog->move(window()->frameGeometry().center() - dialog->rect().center());
    // A logout while a modal dialog or box is open closes the page under it.
    const QPointer<IntegrationList> alive(this);
    if (dialog->exec() != EditIntegrationDialog::Submitted || !alive)
        return;
    if (serviceClient->editIntegration(dialog->param(id))) {
        showInformationBox(QStringLiteral("更新数据成功！"));
        if (alive)
            loadPage(1);
    } else {
        showInformationBox(serviceClient->errorMessage);
    }
}

void IntegrationList::onJoinTriggered()
{
    if (m_kind == Kind::Public)
        runRowAction(&ServiceClient::joinIntegration, QStringLiteral("加入对接成功！"));
}

void IntegrationList::onLeaveTriggered()
{
    if (m_kind != Kind::MyCreated)
        runRowAction(&ServiceClient::leaveIntegration, QStringLiteral("退出对接成功！"));
}

void IntegrationList::runRowAction(bool (ServiceClient::*op)(const QString &), const QString &done)
{
    if (!m_integrationTree->currentItem())
        return;
    const QString id = focusedIntegrationId();
    if (id.isEmpty()) {
        showInformationBox(UnreadableIdText);
        return;
    }
    if ((serviceClient->*op)(id)) {
        const QPointer<IntegrationList> alive(this);
        showInformationBox(done);
        if (alive)
            loadPage(1);
    } else {
        showInformationBox(serviceClient->errorMessage);
    }
}

// ---- the page ------------------------------------------------------------------

IntegrationsPage::IntegrationsPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("integrationsPage"));
    setWindowTitle(QStringLiteral("专属对接"));

    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabs"));
    auto addTab = [this](const char *name, const QString &caption, QWidget *content) {
        auto *sheet = new QWidget;
        sheet->setObjectName(QLatin1String(name));
        auto *l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(content);
        m_tabs->addTab(sheet, caption);
    };

    m_createdList = new IntegrationList(IntegrationList::Kind::MyCreated);
    m_joinedList = new IntegrationList(IntegrationList::Kind::MyJoined);
    m_publicList = new IntegrationList(IntegrationList::Kind::Public);

    auto *form = new QWidget;
    auto *fields = new QFormLayout;
    auto required = [](const char *valueName, QWidget *control, const char *markName) {
        auto *row = new QHBoxLayout;
        row->addWidget(control);
        if (markName) {
            auto *mark = namedLabel(markName, QStringLiteral("*(必填项)"));
            mark->setStyleSheet(UiColours::textStyle(UiColours::alert()));
            row->addWidget(mark);
        }
        row->addStretch(1);
        control->setObjectName(QLatin1String(valueName));
        return row;
    };
    // Both keep what was typed; the share is refused outside its range
    // rather than moved into it.
    m_projectIdSpinBox = new ExactSpinBox(9);
    m_projectIdSpinBox->setAccepted(1, m_projectIdSpinBox->maximum());
    m_projectIdSpinBox->setValue(1);
    m_shareSpinBox = new ExactDoubleSpinBox(1, 99999.9);
    m_shareSpinBox->setAccepted(0.1, 99.9);
    m_shareSpinBox->setSingleStep(0.1);
    m_shareSpinBox->setValue(0.1);
    m_userPublicCombo = yesNoBox("userPublicCombo");
    m_merchantPublicCombo = yesNoBox("merchantPublicCombo");
    m_descriptionEdit = new QPlainTextEdit;
    m_descriptionEdit->setObjectName(QStringLiteral("descriptionEdit"));
    fields->addRow(namedLabel("firstFieldLabel", QStringLiteral("对接项目ID:")),
                   required("projectIdSpinBox", m_projectIdSpinBox, "projectIdRequiredLabel"));
    fields->addRow(namedLabel("secondFieldLabel", QStringLiteral("卡商获取金额:")),
                   required("shareSpinBox", m_shareSpinBox, "shareRequiredLabel"));
    fields->addRow(namedLabel("userPublicLabel", QStringLiteral("是否对用户公开:")),
                   m_userPublicCombo);
    fields->addRow(namedLabel("merchantPublicLabel", QStringLiteral("是否对卡商公开:")),
                   m_merchantPublicCombo);
    fields->addRow(namedLabel("descriptionLabel", QStringLiteral("项目说明:")), m_descriptionEdit);
    auto *footerBar = new QWidget;
    footerBar->setObjectName(QStringLiteral("footerBar"));
    auto *footerRow = new QHBoxLayout(footerBar);
    m_createButton = new QPushButton(QStringLiteral("创建"));
    m_createButton->setObjectName(QStringLiteral("createButton"));
    footerRow->addStretch(1);
    footerRow->addWidget(m_createButton);
    footerRow->addStretch(1);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->addLayout(fields);
    formLayout->addWidget(footerBar);
    formLayout->addStretch(1);

    addTab("createdTab", QStringLiteral("我创建的对接"), m_createdList);
    addTab("createNewTab", QStringLiteral("创建新的对接"), form);
    addTab("joinedTab", QStringLiteral("我接入的对接"), m_joinedList);
    addTab("publicTab", QStringLiteral("公开的对接"), m_publicList);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);

    for (IntegrationList *list : {m_createdList, m_joinedList, m_publicList})
        connect(list, &IntegrationList::addRequested, this,
                [this] { m_tabs->setCurrentIndex(TabCreateNew); });
    connect(m_tabs, &QTabWidget::currentChanged, this, &IntegrationsPage::onTabShown);
    connect(m_createButton, &QPushButton::clicked, this, &IntegrationsPage::create);
    m_projectIdSpinBox->installEventFilter(this);
}

void IntegrationsPage::firstLoad()
{
    m_loaded = true;
    onTabShown(m_tabs->currentIndex());
}

IntegrationList *IntegrationsPage::listOf(IntegrationList::Kind kind) const
{
    switch (kind) {
    case IntegrationList::Kind::MyCreated:
        return m_createdList;
    case IntegrationList::Kind::MyJoined:
        return m_joinedList;
    case IntegrationList::Kind::Public:
        return m_publicList;
    }
    return nullptr;
}

void IntegrationsPage::onTabShown(int index)
{
    // Until the page is in place a tab change is only the tabs being built.
    if (!m_loaded)
        return;
    switch (index) {
    case TabMyCreated:
        m_createdList->loadPage(1);
        break;
    case TabJoined:
        m_joinedList->loadPage(1);
        break;
    case TabPublic:
        m_publicList->loadPage(1);
        break;
    default:
        break;
    }
}

bool IntegrationsPage::eventFilter(QObject *obj, QEvent *e)
{
    if (obj == m_projectIdSpinBox && e->type() == QEvent::FocusOut) {
        const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason && focusStaysIn(this))
            checkProjectId();
    }
    return QWidget::eventFilter(obj, e);
}

void IntegrationsPage::checkProjectId()
{
    // An empty field counts as 0.
    if (m_projectIdSpinBox->acceptedValue())
        return;
    showInformationBox(QStringLiteral("项目id不能为空或0！"));
    m_projectIdSpinBox->setValue(1);
    // This runs while the field is losing the focus; its own focus-out
    // handling comes after and drops the selection, so the field is taken
    // back once that is over.
    QTimer::singleShot(0, m_projectIdSpinBox, [edit = m_projectIdSpinBox] {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    });
}

void IntegrationsPage::create()
{
    const std::optional<int> pid = m_projectIdSpinBox->acceptedValue();
    if (!pid) {
        checkProjectId();
        return;
    }
    const std::optional<double> share = m_shareSpinBox->acceptedValue();
    if (!share) {
        showInformationBox(m_shareSpinBox->rangeText(QStringLiteral("卡商获取金额")));
        m_shareSpinBox->setFocus();
        m_shareSpinBox->selectAll();
        return;
    }
    IntegrationProjectParams p;
    p.pid = QString::number(*pid);
    p.merchantShare = QString::number(*share, 'f', 1);
    p.userPublic = QString::number(m_userPublicCombo->currentIndex());
    p.merchantPublic = QString::number(m_merchantPublicCombo->currentIndex());
    p.description = m_descriptionEdit->toPlainText();
    if (!serviceClient->addIntegrationProject(p)) {
        showInformationBox(serviceClient->errorMessage);
        return;
    }
    showInformationBox(QStringLiteral("添加项目成功！"));
    m_projectIdSpinBox->setValue(0);
    m_descriptionEdit->clear();
}
