#include "IntegrationsPage.h"

#include "gui/common/ExactDoubleSpinBox.h"
#include "gui/common/ExactSpinBox.h"
#include "gui/common/FieldLabels.h"
#include "gui/common/FocusOutMute.h"
#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"
#include "gui/common/PagingBar.h"
#include "core/projects/ProjectLists.h"
#include "core/service/ServiceClient.h"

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

QPointer<TfmEditAdj> editDialog;

// A row whose integration ID the service did not send readably.
const QString UnreadableAdjId = QStringLiteral("该对接的编号无法识别，请刷新列表后再试！");

} // namespace

// ---- the edit dialog ---------------------------------------------------------

TfmEditAdj *TfmEditAdj::instance()
{
    if (!editDialog) {
        editDialog = new TfmEditAdj;
        // It outlives every page; it goes with the application.
        qAddPostRoutine([] { delete editDialog.data(); });
    }
    return editDialog;
}

TfmEditAdj::TfmEditAdj(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmEditAdj"));
    setWindowTitle(QStringLiteral("编辑对接"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    auto *form = new QFormLayout(this);
    edtUser = new QLineEdit;
    edtUser->setObjectName(QStringLiteral("edtUser"));
    edtKS = new QLineEdit;
    edtKS->setObjectName(QStringLiteral("edtKS"));
    cbbUser = yesNoBox("cbbUser");
    CbbKs = yesNoBox("CbbKs");
    form->addRow(namedLabel("RzLabel1", QStringLiteral("用户对接KEY:")), edtUser);
    form->addRow(namedLabel("RzLabel2", QStringLiteral("商户对接KEY:")), edtKS);
    form->addRow(namedLabel("RzLabel3", QStringLiteral("对用户公开:")), cbbUser);
    form->addRow(namedLabel("RzLabel4", QStringLiteral("对商户公开:")), CbbKs);
    btnOk = new QPushButton(QStringLiteral("提交"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("关闭"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    form->addRow(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(Submitted); });
    // "关闭" closes without submitting, as the close box does.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The rows' labels are set as widgets, which a form row takes as no
    // buddy: screen readers name each field after its label.
    labelFields(this);
}

void TfmEditAdj::fill(const QString &userKey, const QString &merchantKey, const QString &userPublic,
                      const QString &merchantPublic)
{
    edtUser->setText(userKey);
    edtKS->setText(merchantKey);
    // The row shows 是/否; choosing the row with that text keeps what is
    // shown and what is submitted in step.
    cbbUser->setCurrentIndex(userPublic == QStringLiteral("是") ? 1 : 0);
    CbbKs->setCurrentIndex(merchantPublic == QStringLiteral("是") ? 1 : 0);
}

tEditParam TfmEditAdj::param(const QString &adjId) const
{
    tEditParam p;
    p.aid = adjId;
    p.ukey = edtUser->text();
    p.kkey = edtKS->text();
    p.upub = QString::number(cbbUser->currentIndex());
    p.kpub = QString::number(CbbKs->currentIndex());
    return p;
}

// ---- one list of integrations ----------------------------------------------------

TFmPubList::TFmPubList(Kind kind, QWidget *parent) : QWidget(parent), m_kind(kind)
{
    setObjectName(QStringLiteral("FmPubList%1").arg(int(kind)));
    RzListView1 = new QTreeWidget;
    RzListView1->setObjectName(QStringLiteral("RzListView1"));
    RzListView1->setRootIsDecorated(false);
    RzListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both colours from one pair, so the rows stay readable on a dark desktop.
    RzListView1->setStyleSheet(
        QStringLiteral("QTreeWidget { background: %1; color: %2; }")
            .arg(UiColours::taskArea().name(), UiColours::taskText().name()));
    RzListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Rows are kept in the order of their project ID, compared as text.
    RzListView1->setSortingEnabled(true);
    RzListView1->sortByColumn(0, Qt::AscendingOrder);

    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    auto addItem = [this](QAction *&action, const char *name, const QString &text) {
        action = pm1->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(false);
    };
    addItem(AddAdj, "AddAdj", QStringLiteral("新增对接"));
    addItem(DelAdj, "DelAdj", QStringLiteral("删除对接"));
    addItem(EditAdj, "EditAdj", QStringLiteral("编辑对接"));
    addItem(JoinAdj, "JoinAdj", QStringLiteral("加入对接"));
    addItem(ExitAdj, "ExitAdj", QStringLiteral("退出对接"));
    AddAdj->setEnabled(true);
    connect(pm1, &QMenu::aboutToShow, this, &TFmPubList::updateMenu);
    connect(RzListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pm1->popup(RzListView1->viewport()->mapToGlobal(at)); });
    connect(AddAdj, &QAction::triggered, this, &TFmPubList::addRequested);
    connect(DelAdj, &QAction::triggered, this, &TFmPubList::deleteAdj);
    connect(EditAdj, &QAction::triggered, this, &TFmPubList::editAdj);
    connect(JoinAdj, &QAction::triggered, this, &TFmPubList::joinAdj);
    connect(ExitAdj, &QAction::triggered, this, &TFmPubList::exitAdj);

    pagingBar = new PagingBar(QStringLiteral("plFoot"), 32,
                              {"lbConut", "lbFirst", "lbBefore", "lbNext", "lbLast"});
    pagingBar->countLabel->setText(QStringLiteral("总页数："));
    connect(pagingBar->first, &QPushButton::clicked, this, [this] { loadPage(1); });
    connect(pagingBar->previous, &QPushButton::clicked, this,
            [this] { loadPage(qMax(1, CuPage - 1)); });
    connect(pagingBar->next, &QPushButton::clicked, this,
            [this] { loadPage(projects::clampPage(CuPage + 1, CountPage)); });
    connect(pagingBar->last, &QPushButton::clicked, this, [this] { loadPage(qMax(1, CountPage)); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RzListView1, 1);
    layout->addWidget(pagingBar);
    setColumns();
}

void TFmPubList::setColumns()
{
    switch (m_kind) {
    case Kind::MyCreated:
        RzListView1->setHeaderLabels({QStringLiteral("项目ID"), QStringLiteral("项目名称"),
                                      QStringLiteral("用户价格"), QStringLiteral("卡商提成"),
                                      QStringLiteral("用户对接KEY"), QStringLiteral("卡商对接KEY"),
                                      QStringLiteral("对用户公开"), QStringLiteral("对卡商公开")});
        break;
    case Kind::MyJoined:
        RzListView1->setHeaderLabels({QStringLiteral("项目ID"), QStringLiteral("项目名称"),
                                      QStringLiteral("创建用户"), QStringLiteral("用户扣除金额")});
        break;
    case Kind::Public:
        RzListView1->setHeaderLabels({QStringLiteral("项目ID"), QStringLiteral("项目名称"),
                                      QStringLiteral("创建用户"), QStringLiteral("用户价格"),
                                      QStringLiteral("说明"), QString()});
        break;
    }
}

void TFmPubList::loadPage(int p)
{
    CuPage = p;
    TGetAdjParam param;
    param.Pno = QString::number(p);
    param.size = QString::number(projects::AdjPageSize);
    param.itype = m_kind == Kind::MyCreated ? QString() : QStringLiteral("0");
    const tListRecord<TAdjRecord> list =
        m_kind == Kind::MyJoined ? CodeClient->GetMyAdjList(param) : CodeClient->GetAdjList(param);
    // Copied at once: the next list request refills the client's list.
    const QList<TAdjRecord> rows = list.Count > 0 && list.Data ? *list.Data : QList<TAdjRecord>();
    if (const int retry =
            projects::pageToRetry(p, list.Count, int(rows.size()), projects::AdjPageSize)) {
        loadPage(retry);
        return;
    }
    setColumns();
    RzListView1->clear();
    if (list.Count > 0) {
        CountPage = projects::pageCount(list.Count, projects::AdjPageSize);
        pagingBar->showAll(true);
        pagingBar->countLabel->setText(QStringLiteral("页数：%1/%2").arg(p).arg(CountPage));
        pagingBar->enableFor(p, CountPage);
    } else {
        CountPage = 0;
        pagingBar->showAll(false);
        if (list.Count < 0) {
            // The list could not be read: say why where the count goes.
            pagingBar->countLabel->setText(CodeClient->CodeErrMsg);
            pagingBar->countLabel->setVisible(true);
        }
    }
    for (const TAdjRecord &r : rows) {
        QStringList texts{r.PID, r.PName};
        switch (m_kind) {
        case Kind::MyCreated:
            texts << r.Cost << r.KPrice << r.Ukey << r.KKey << projects::yesNoText(r.UPub)
                  << projects::yesNoText(r.KPub);
            break;
        case Kind::MyJoined:
            texts << r.UName << r.Cost;
            break;
        case Kind::Public:
            texts << r.UName << r.Cost << r.Info << projects::joinedText(r.isAdd);
            break;
        }
        auto *item = new QTreeWidgetItem(texts);
        // Only a real ID is kept: a row without one must not act on "0".
        bool idOk = false;
        const qint64 adjId = r.AdjID.trimmed().toLongLong(&idOk);
        if (idOk && adjId > 0)
            item->setData(0, Qt::UserRole, adjId);
        if (texts.last() == projects::JoinedText)
            for (int c = 0; c < texts.size(); ++c)
                item->setForeground(c, UiColours::link());
        RzListView1->addTopLevelItem(item);
    }
    for (int c = 0; c < RzListView1->columnCount(); ++c)
        RzListView1->resizeColumnToContents(c);
}

QString TFmPubList::focusedAdjId() const
{
    const QTreeWidgetItem *item = RzListView1->currentItem();
    const QVariant id = item ? item->data(0, Qt::UserRole) : QVariant();
    return id.isValid() ? QString::number(id.toLongLong()) : QString();
}

void TFmPubList::updateMenu()
{
    for (QAction *a : {DelAdj, EditAdj, JoinAdj, ExitAdj})
        a->setEnabled(false);
    const QTreeWidgetItem *item = RzListView1->currentItem();
    if (!item || !item->isSelected())
        return;
    DelAdj->setEnabled(m_kind == Kind::MyCreated);
    EditAdj->setEnabled(m_kind == Kind::MyCreated);
    JoinAdj->setEnabled(m_kind == Kind::Public);
    ExitAdj->setEnabled(m_kind == Kind::MyJoined || m_kind == Kind::Public);
    if (m_kind == Kind::Public) {
        const bool joined = item->text(item->columnCount() - 1) == projects::JoinedText;
        JoinAdj->setEnabled(!joined);
        // Not joined: nothing to leave.
        ExitAdj->setEnabled(joined);
    }
}

void TFmPubList::deleteAdj()
{
    if (m_kind == Kind::MyCreated)
        runRowAction(&TCode::DelAdj, QStringLiteral("删除对接成功！"));
}

void TFmPubList::editAdj()
{
    const QTreeWidgetItem *item = RzListView1->currentItem();
    if (m_kind != Kind::MyCreated || !item)
        return;
    const QString id = focusedAdjId();
    if (id.isEmpty()) {
        AppMessageBox(UnreadableAdjId);
        return;
    }
    TfmEditAdj *dialog = TfmEditAdj::instance();
    dialog->fill(item->text(4), item->text(5), item->text(6), item->text(7));
    // Centred on the window the page is in; the dialog itself belongs to no page.
    dialog->adjustSize();
    dialog->move(window()->frameGeometry().center() - dialog->rect().center());
    // A logout while a modal dialog or box is open closes the page under it.
    const QPointer<TFmPubList> alive(this);
    if (dialog->exec() != TfmEditAdj::Submitted || !alive)
        return;
    if (CodeClient->EditMyAdj(dialog->param(id))) {
        AppMessageBox(QStringLiteral("更新数据成功！"));
        if (alive)
            loadPage(1);
    } else {
        AppMessageBox(CodeClient->CodeErrMsg);
    }
}

void TFmPubList::joinAdj()
{
    if (m_kind == Kind::Public)
        runRowAction(&TCode::AddAdj, QStringLiteral("加入对接成功！"));
}

void TFmPubList::exitAdj()
{
    if (m_kind != Kind::MyCreated)
        runRowAction(&TCode::ExitMyAdj, QStringLiteral("退出对接成功！"));
}

void TFmPubList::runRowAction(bool (TCode::*op)(const QString &), const QString &done)
{
    if (!RzListView1->currentItem())
        return;
    const QString id = focusedAdjId();
    if (id.isEmpty()) {
        AppMessageBox(UnreadableAdjId);
        return;
    }
    if ((CodeClient->*op)(id)) {
        const QPointer<TFmPubList> alive(this);
        AppMessageBox(done);
        if (alive)
            loadPage(1);
    } else {
        AppMessageBox(CodeClient->CodeErrMsg);
    }
}

// ---- the page ------------------------------------------------------------------

TfmAdj::TfmAdj(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fmAdj"));
    setWindowTitle(QStringLiteral("专属对接"));

    RzPageControl1 = new QTabWidget;
    RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
    auto addTab = [this](const char *name, const QString &caption, QWidget *content) {
        auto *sheet = new QWidget;
        sheet->setObjectName(QLatin1String(name));
        auto *l = new QVBoxLayout(sheet);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(content);
        RzPageControl1->addTab(sheet, caption);
    };

    myCreated = new TFmPubList(TFmPubList::Kind::MyCreated);
    MyAdj = new TFmPubList(TFmPubList::Kind::MyJoined);
    allAdj = new TFmPubList(TFmPubList::Kind::Public);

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
    RzNumericEdit1 = new ExactSpinBox(9);
    RzNumericEdit1->setAccepted(1, RzNumericEdit1->maximum());
    RzNumericEdit1->setValue(1);
    RzNumericEdit2 = new ExactDoubleSpinBox(1, 99999.9);
    RzNumericEdit2->setAccepted(0.1, 99.9);
    RzNumericEdit2->setSingleStep(0.1);
    RzNumericEdit2->setValue(0.1);
    RzComboBox1 = yesNoBox("RzComboBox1");
    RzComboBox2 = yesNoBox("RzComboBox2");
    RzMemo1 = new QPlainTextEdit;
    RzMemo1->setObjectName(QStringLiteral("RzMemo1"));
    fields->addRow(namedLabel("RzLabel1", QStringLiteral("对接项目ID:")),
                   required("RzNumericEdit1", RzNumericEdit1, "lbl1"));
    fields->addRow(namedLabel("RzLabel2", QStringLiteral("卡商获取金额:")),
                   required("RzNumericEdit2", RzNumericEdit2, "lbl2"));
    fields->addRow(namedLabel("RzLabel3", QStringLiteral("是否对用户公开:")), RzComboBox1);
    fields->addRow(namedLabel("RzLabel4", QStringLiteral("是否对卡商公开:")), RzComboBox2);
    fields->addRow(namedLabel("RzLabel5", QStringLiteral("项目说明:")), RzMemo1);
    auto *plFoot = new QWidget;
    plFoot->setObjectName(QStringLiteral("plFoot"));
    auto *footRow = new QHBoxLayout(plFoot);
    RzButton1 = new QPushButton(QStringLiteral("创建"));
    RzButton1->setObjectName(QStringLiteral("RzButton1"));
    footRow->addStretch(1);
    footRow->addWidget(RzButton1);
    footRow->addStretch(1);
    auto *formLayout = new QVBoxLayout(form);
    formLayout->addLayout(fields);
    formLayout->addWidget(plFoot);
    formLayout->addStretch(1);

    addTab("tsMyAdj", QStringLiteral("我创建的对接"), myCreated);
    addTab("tsAddAdj", QStringLiteral("创建新的对接"), form);
    addTab("TabSheet1", QStringLiteral("我接入的对接"), MyAdj);
    addTab("TabSheet2", QStringLiteral("公开的对接"), allAdj);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RzPageControl1);

    for (TFmPubList *list : {myCreated, MyAdj, allAdj})
        connect(list, &TFmPubList::addRequested, this,
                [this] { RzPageControl1->setCurrentIndex(TabAddAdj); });
    connect(RzPageControl1, &QTabWidget::currentChanged, this, &TfmAdj::onTabShown);
    connect(RzButton1, &QPushButton::clicked, this, &TfmAdj::create);
    RzNumericEdit1->installEventFilter(this);
}

void TfmAdj::firstLoad()
{
    loaded = true;
    onTabShown(RzPageControl1->currentIndex());
}

TFmPubList *TfmAdj::listOf(TFmPubList::Kind kind) const
{
    switch (kind) {
    case TFmPubList::Kind::MyCreated:
        return myCreated;
    case TFmPubList::Kind::MyJoined:
        return MyAdj;
    case TFmPubList::Kind::Public:
        return allAdj;
    }
    return nullptr;
}

void TfmAdj::onTabShown(int index)
{
    // Until the page is in place a tab change is only the tabs being built.
    if (!loaded)
        return;
    switch (index) {
    case TabMyAdj:
        myCreated->loadPage(1);
        break;
    case TabJoined:
        MyAdj->loadPage(1);
        break;
    case TabPublic:
        allAdj->loadPage(1);
        break;
    default:
        break;
    }
}

bool TfmAdj::eventFilter(QObject *obj, QEvent *e)
{
    if (obj == RzNumericEdit1 && e->type() == QEvent::FocusOut) {
        const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason && focusStaysIn(this))
            checkProjectId();
    }
    return QWidget::eventFilter(obj, e);
}

void TfmAdj::checkProjectId()
{
    // An empty field counts as 0.
    if (RzNumericEdit1->acceptedValue())
        return;
    AppMessageBox(QStringLiteral("项目id不能为空或0！"));
    RzNumericEdit1->setValue(1);
    // This runs while the field is losing the focus; its own focus-out
    // handling comes after and drops the selection, so the field is taken
    // back once that is over.
    QTimer::singleShot(0, RzNumericEdit1, [edit = RzNumericEdit1] {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    });
}

void TfmAdj::create()
{
    const std::optional<int> pid = RzNumericEdit1->acceptedValue();
    if (!pid) {
        checkProjectId();
        return;
    }
    const std::optional<double> share = RzNumericEdit2->acceptedValue();
    if (!share) {
        AppMessageBox(RzNumericEdit2->rangeText(QStringLiteral("卡商获取金额")));
        RzNumericEdit2->setFocus();
        RzNumericEdit2->selectAll();
        return;
    }
    TAddMyProParam p;
    p.pid = QString::number(*pid);
    p.kpr = QString::number(*share, 'f', 1);
    p.up = QString::number(RzComboBox1->currentIndex());
    p.kp = QString::number(RzComboBox2->currentIndex());
    p.ti = RzMemo1->toPlainText();
    if (!CodeClient->AddMyPj(p)) {
        AppMessageBox(CodeClient->CodeErrMsg);
        return;
    }
    AppMessageBox(QStringLiteral("添加项目成功！"));
    RzNumericEdit1->setValue(0);
    RzMemo1->clear();
}
