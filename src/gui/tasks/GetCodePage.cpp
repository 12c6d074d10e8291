#include "GetCodePage.h"

#include "gui/common/ChannelIdle.h"
#include "gui/common/ExactSpinBox.h"
#include "gui/common/MessageBox.h"
#include "gui/common/MessagePlugin.h"
#include "gui/common/UiColours.h"
#include "gui/common/WebOpen.h"
#include "core/funds/FundsRules.h"
#include "core/service/ServiceClient.h"
#include "TaskFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>

// ---- TFrmGetOne -------------------------------------------------------------

TFrmGetOne::TFrmGetOne(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmGetOne"));
    setWindowTitle(QStringLiteral("获取指定号码"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    auto *v = new QVBoxLayout(this);
    auto *prompt = new QLabel(QStringLiteral("请输入指定的手机号码："));
    prompt->setObjectName(QStringLiteral("Label1"));
    v->addWidget(prompt);
    numberEdit = new QLineEdit;
    numberEdit->setObjectName(QStringLiteral("EdtNum"));
    numberEdit->setMaxLength(11);
    numberEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), numberEdit));
    v->addWidget(numberEdit);
    auto *row = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("确  定"));
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取  消"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    row->addStretch();
    row->addWidget(btnOK);
    row->addWidget(btnCancel);
    v->addLayout(row);
    connect(btnOK, &QPushButton::clicked, this, &TFrmGetOne::checkNumber);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFrmGetOne::number() const
{
    return numberEdit->text();
}

void TFrmGetOne::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    numberEdit->setFocus();
    numberEdit->selectAll();
}

void TFrmGetOne::checkNumber()
{
    if (numberEdit->text().trimmed().size() == 11)
        accept();
    else
        ShowTip(QStringLiteral("号码不正确!"), true, 1000);
    numberEdit->setFocus();
    numberEdit->selectAll();
}

// ---- tfrmcode ---------------------------------------------------------------

const QString tfrmcode::UnknownRentalText = QStringLiteral(
    "网络异常，无法确定号码是否已获取，请勿直接重试！可先点击“释放所有”，再重新获取号码。");

tfrmcode::tfrmcode(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmcode"));
    setWindowTitle(QStringLiteral("获取验证码"));
    resize(836, 469);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    topPanel = new QWidget;
    topPanel->setObjectName(QStringLiteral("t"));
    topPanel->setFixedHeight(105);
    auto *grid = new QGridLayout(topPanel);
    grid->setContentsMargins(8, 6, 8, 6);

    cbopro = new QComboBox;
    cbopro->setObjectName(QStringLiteral("cbopro"));
    cbopro->setMinimumWidth(220);
    edtkey = new QLineEdit;
    edtkey->setObjectName(QStringLiteral("edtkey"));
    edtkey->setPlaceholderText(QStringLiteral("搜索项目关键词"));
    btnsearch = new QPushButton(QStringLiteral("搜   索"));
    btnsearch->setObjectName(QStringLiteral("btnsearch"));
    linklbl = new QPushButton(QStringLiteral("打开注册页面"));
    linklbl->setObjectName(QStringLiteral("linklbl"));
    linklbl->setFlat(true);
    linklbl->setCursor(Qt::PointingHandCursor);
    linklbl->setStyleSheet(UiColours::textStyle(UiColours::link()) +
                           QStringLiteral(" text-decoration: underline; border: none;"));
    linklbl->hide();
    imglink = new QLabel;
    imglink->setObjectName(QStringLiteral("imglink"));
    imglink->setFixedSize(16, 16);
    imglink->setPixmap(style()->standardIcon(QStyle::SP_DirLinkIcon).pixmap(16, 16));
    imglink->hide();

    provinceBox = new QComboBox;
    provinceBox->setObjectName(QStringLiteral("cbb1"));
    provinceBox->addItem(QStringLiteral("不限"));
    cityBox = new QComboBox;
    cityBox->setObjectName(QStringLiteral("cbb2"));
    cityBox->addItem(QStringLiteral("不限"));
    areaModeBox = new QComboBox;
    areaModeBox->setObjectName(QStringLiteral("cbb3"));
    areaModeBox->addItems({QStringLiteral("指定选定的地区"), QStringLiteral("排除选定的地区")});
    chklock = new QCheckBox(QStringLiteral("同一项目同一号码接收多条短信"));
    chklock->setObjectName(QStringLiteral("chklock"));

    // Two digits; a count outside what the account allows is refused when
    // renting, never changed into another.
    upnum = new ExactSpinBox(2, this);
    upnum->setObjectName(QStringLiteral("upnum"));
    upnum->setAccepted(1, MaxCount);
    upnum->setValue(1);
    edtnum = upnum->findChild<QLineEdit *>();
    edtnum->setObjectName(QStringLiteral("edtnum"));
    edtnum->setPlaceholderText(QStringLiteral("数量"));
    operatorBox = new QComboBox;
    operatorBox->setObjectName(QStringLiteral("cbocr"));
    operatorBox->addItems({QStringLiteral("不限"), QStringLiteral("电信"), QStringLiteral("移动"),
                           QStringLiteral("联通"), QStringLiteral("170虚拟运营商")});
    btnget = new QPushButton(QStringLiteral("获取号码"));
    btnget->setObjectName(QStringLiteral("btnget"));
    btnfree = new QPushButton(QStringLiteral("释放所有"));
    btnfree->setObjectName(QStringLiteral("btnfree"));
    btngetone = new QPushButton(QStringLiteral("指定号码"));
    btnrestore = new QPushButton;
    btnrestore->setObjectName(QStringLiteral("btnrestore"));
    btnrestore->hide();
    btngetone->setObjectName(QStringLiteral("btngetone"));

    auto label = [](const char *name, const QString &text) {
        auto *l = new QLabel(text);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto *row0 = new QHBoxLayout;
    row0->addWidget(label("Label1", QStringLiteral("项目：")));
    row0->addWidget(cbopro, 2);
    row0->addWidget(edtkey, 1);
    row0->addWidget(btnsearch);
    row0->addWidget(imglink);
    row0->addWidget(linklbl);
    row0->addStretch();
    auto *row1 = new QHBoxLayout;
    row1->addWidget(label("lbl1", QStringLiteral("选定地区：")));
    row1->addWidget(provinceBox);
    row1->addWidget(cityBox);
    row1->addWidget(areaModeBox);
    row1->addWidget(chklock);
    row1->addStretch();
    auto *row2 = new QHBoxLayout;
    row2->addWidget(label("Label2", QStringLiteral("获取数量：")));
    row2->addWidget(upnum);
    row2->addWidget(label("Label3", QStringLiteral("运营商：")));
    row2->addWidget(operatorBox);
    row2->addSpacing(12);
    row2->addWidget(btnget);
    row2->addWidget(btnfree);
    row2->addWidget(btngetone);
    row2->addWidget(btnrestore);
    row2->addStretch();
    grid->addLayout(row0, 0, 0);
    grid->addLayout(row1, 1, 0);
    grid->addLayout(row2, 2, 0);
    outer->addWidget(topPanel);

    auto *taskPanel = new QWidget;
    taskPanel->setObjectName(QStringLiteral("pnltask"));
    auto *taskRow = new QHBoxLayout(taskPanel);
    taskRow->setContentsMargins(0, 0, 0, 0);
    taskArea = new QScrollArea;
    taskArea->setObjectName(QStringLiteral("sbbox"));
    taskArea->setFrameShape(QFrame::NoFrame);
    taskArea->setWidgetResizable(true);
    m_taskHost = new QWidget;
    m_taskHost->setObjectName(QStringLiteral("taskHost"));
    m_taskHost->setAutoFillBackground(true);
    QPalette pal = m_taskHost->palette();
    pal.setColor(QPalette::Window, UiColours::taskArea());
    m_taskHost->setPalette(pal);
    m_taskLayout = new QVBoxLayout(m_taskHost);
    m_taskLayout->setContentsMargins(2, 2, 2, 2);
    m_taskLayout->setSpacing(2);
    m_taskLayout->addStretch();
    taskArea->setWidget(m_taskHost);
    taskRow->addWidget(taskArea, 1);

    auto *infoPanel = new QWidget;
    infoPanel->setObjectName(QStringLiteral("Panel1"));
    infoPanel->setFixedWidth(185);
    auto *pv = new QVBoxLayout(infoPanel);
    projectInfoBox = new QGroupBox(QStringLiteral("项目提示"));
    projectInfoBox->setObjectName(QStringLiteral("GroupBox1"));
    auto *gv = new QVBoxLayout(projectInfoBox);
    lblinfo = new QLabel;
    lblinfo->setObjectName(QStringLiteral("lblinfo"));
    lblinfo->setTextFormat(Qt::PlainText);
    lblinfo->setWordWrap(true);
    lblinfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    gv->addWidget(lblinfo);
    gv->addStretch();
    pv->addWidget(projectInfoBox);
    taskRow->addWidget(infoPanel);
    outer->addWidget(taskPanel, 1);

    connect(btnget, &QPushButton::clicked, this, &tfrmcode::rentNumbers);
    connect(btnfree, &QPushButton::clicked, this, &tfrmcode::releaseAll);
    connect(btngetone, &QPushButton::clicked, this, &tfrmcode::rentGivenNumber);
    connect(btnrestore, &QPushButton::clicked, this, &tfrmcode::restoreTasks);
    connect(btnsearch, &QPushButton::clicked, this, &tfrmcode::searchProjects);
    connect(edtkey, &QLineEdit::returnPressed, this, &tfrmcode::searchProjects);
    connect(cbopro, &QComboBox::currentIndexChanged, this, &tfrmcode::showProjectDetails);
    connect(provinceBox, &QComboBox::activated, this, &tfrmcode::loadCitiesOfProvince);
    connect(linklbl, &QPushButton::clicked, this, &tfrmcode::openProjectAddress);

    // The wheel anywhere on the page scrolls the task area.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

tfrmcode::~tfrmcode()
{
    // The page's web view goes with it.
    if (Plugin)
        Plugin->FHideWebUrl(false);
}

void tfrmcode::firstLoad(const QString &maxMobNum)
{
    bool ok = false;
    const int max = maxMobNum.trimmed().toInt(&ok);
    // A limit that is no number, or none at all, allows no rental rather
    // than the page's own maximum.
    if (!ok)
        m_limitRefusal = QStringLiteral("帐户的最大号码数无效，无法获取号码！");
    else if (max < 1)
        m_limitRefusal = QStringLiteral("帐户的最大号码数为%1，无法获取号码！").arg(max);
    else
        m_limitRefusal.clear();
    upnum->setAccepted(1, ok && max >= 1 && max <= MaxCount ? max : MaxCount);
    if (!m_limitRefusal.isEmpty())
        ShowMsg(m_limitRefusal, QStringLiteral("提示"), MsgKind::Information);
    GetFavProlist(0, QString());
    GetArea(1, 0);
    ShowWeb();
    // Numbers the last run left rented are offered back, so none is
    // forgotten while it still costs money.
    m_unrestored = LoadTasks(TaskStorePath(), UserInfo.UserName);
    btnrestore->setText(QStringLiteral("恢复上次的任务(%1)").arg(m_unrestored.size()));
    btnrestore->setVisible(!m_unrestored.isEmpty());
}

void tfrmcode::restoreTasks()
{
    const QList<StoredTask> tasks = std::exchange(m_unrestored, {});
    btnrestore->hide();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const StoredTask &t : tasks) {
        tProRecord project;
        project.PID = t.pid;
        project.PName = t.project;
        project.Protype = t.protype;
        project.RecvMob = t.recvMob;
        Tframemob *frame = AddTaskFrame(t.number, t.multi, project, t.startedAt);
        m_stored[frame->objectName()] = t;
        frame->showRestored(t.sms, t.codes, t.state == StoredTask::SmsComplete && !t.multi);
        // An SMS handed out while the client was away, or to a poll whose
        // reply was lost, is in the records.
        frame->task()->restoreShown(t.sms);
        if (t.resumes(now))
            frame->task()->setAge(t.ageMs(now));
        else if (t.state == StoredTask::SmsComplete && !t.multi)
            frame->task()->setClosing(); // its SMS is here: nothing to poll for
        else
            frame->task()->setAge(NumberTask::TaskLifetimeMs);
    }
    saveTaskStore();
}

void tfrmcode::saveTaskStore()
{
    QList<StoredTask> open;
    for (Tframemob *f : frames())
        if (const auto it = m_stored.constFind(f->objectName()); it != m_stored.constEnd())
            open << *it;
    SaveTasks(TaskStorePath(), UserInfo.UserName, open + m_unrestored);
}

int tfrmcode::countLimit() const
{
    return m_limitRefusal.isEmpty() ? upnum->acceptedMaximum() : 0;
}

bool tfrmcode::rentalAllowed()
{
    if (m_limitRefusal.isEmpty())
        return true;
    ShowTip(m_limitRefusal, true, 1000);
    return false;
}

QList<Tframemob *> tfrmcode::frames() const
{
    return m_taskHost->findChildren<Tframemob *>(QString(), Qt::FindDirectChildrenOnly);
}

void tfrmcode::ShowWeb()
{
    if (Plugin && !HostUrl.isEmpty())
        Plugin->FShowWebUrl(taskArea->viewport()->winId(),
                            HostUrl + QStringLiteral("info/info.html"));
}

void tfrmcode::GetFavProlist(int, const QString &keystr)
{
    loadProjects(keystr, true);
}

void tfrmcode::loadProjects(const QString &keystr, bool offerToAdd)
{
    m_projectsStale = false;
    m_projectFilter = keystr;
    // The project chosen stays chosen when the new list still holds it.
    const int chosen = cbopro->currentIndex() - 1;
    const QString chosenPid =
        chosen >= 0 && chosen < m_projects.size() ? m_projects.at(chosen).PID : QString();
    tFavParam p;
    p.Pno = QStringLiteral("1");
    p.size = QStringLiteral("200");
    p.pname = keystr;
    pubData = CodeClient->GetFavList(p);
    // A list that could not be fetched is not the account's list: the next
    // showing of the page asks again.
    m_projectsStale = pubData.Count < 0;
    m_projects = pubData.Data ? *pubData.Data : QList<tProRecord>();
    if (pubData.Count < 1)
        m_projects.clear();
    const QSignalBlocker quiet(cbopro);
    cbopro->clear();
    if (pubData.Count > 0) {
        int row = 0;
        for (const tProRecord &r : m_projects) {
            cbopro->addItem(r.PName);
            if (!chosenPid.isEmpty() && r.PID == chosenPid)
                row = cbopro->count();
        }
        cbopro->insertItem(0, QStringLiteral("共有%1个项目").arg(pubData.Count));
        cbopro->setCurrentIndex(row);
    } else {
        cbopro->addItem(QStringLiteral("暂无记录"));
        cbopro->setCurrentIndex(0);
        if (offerToAdd && !edtkey->text().trimmed().isEmpty() &&
            ShowMsg(QStringLiteral("没有相关的项目，是否立即添加一个项目？"),
                    QStringLiteral("提示"), MsgKind::Question) == MsgAnswer::Ok)
            emit pageRequested(PageKind::AddProject);
    }
    showProjectDetails();
}

void tfrmcode::projectsChanged()
{
    // Loaded again when the page is next shown (at once when it is shown
    // now), with the filter in use; nothing is asked of the user.
    m_projectsStale = true;
    if (isVisible())
        reloadStaleProjects();
}

void tfrmcode::reloadStaleProjects()
{
    whenChannelIdle(this, [this] {
        if (m_projectsStale)
            loadProjects(m_projectFilter, false);
    });
}

void tfrmcode::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_projectsStale)
        reloadStaleProjects();
}

void tfrmcode::searchProjects()
{
    GetFavProlist(0, edtkey->text().trimmed());
}

void tfrmcode::showProjectDetails()
{
    const int i = cbopro->currentIndex() - 1;
    if (i < 0 || i >= m_projects.size()) {
        lblinfo->clear();
        linklbl->hide();
        imglink->hide();
        return;
    }
    ClearRecord(cuProinfo);
    cuProinfo = m_projects.at(i);
    // One detail a line (a stray carriage return would show as a blank).
    const QString sep = QStringLiteral("\n");
    lblinfo->setText(QStringLiteral("项目ID：") + cuProinfo.PID + sep +
                     QStringLiteral("项目名称 :") + cuProinfo.PName + sep +
                     QStringLiteral("项目单价 :") + cuProinfo.Cost + sep +
                     QStringLiteral("项目说明 :") + cuProinfo.Info + sep);
    linklbl->setVisible(true);
    imglink->setVisible(true);
    // A tool tip that looks like markup is rendered as such: the address is
    // handed over as rich text that shows it literally.
    linklbl->setToolTip(cuProinfo.PUrl.isEmpty() ? QString()
                                                 : Qt::convertFromPlainText(cuProinfo.PUrl));
}

void tfrmcode::openProjectAddress()
{
    OpenWebAddress(cuProinfo.PUrl);
}

void tfrmcode::GetArea(int apno, int atype)
{
    const tListRecord<TAreaRecord> r = CodeClient->GetArea(QString::number(apno), atype);
    QComboBox *box = atype == 0 ? provinceBox : cityBox;
    QList<TAreaRecord> &rows = atype == 0 ? m_provinces : m_cities;
    rows = r.Data && r.Count >= 0 ? *r.Data : QList<TAreaRecord>();
    if (atype == 0)
        AreaData = r;
    const QSignalBlocker quiet(box);
    box->clear();
    for (const TAreaRecord &a : rows)
        box->addItem(a.InfoName);
    box->insertItem(0, QStringLiteral("不限"));
    box->setCurrentIndex(0);
}

void tfrmcode::loadCitiesOfProvince()
{
    const int k = provinceBox->currentIndex();
    if (k >= 1 && k - 1 < m_provinces.size())
        GetArea(m_provinces.at(k - 1).ID.toInt(), 1);
}

bool tfrmcode::projectRowValid(bool tell)
{
    const int row = cbopro->currentIndex();
    if (row < 1) {
        if (tell)
            ShowTip(QStringLiteral("还没有选择项目，请选择项目后再继续操作！"), true, 1000);
        return false;
    }
    if (row - 1 >= pubData.Count || row - 1 >= m_projects.size()) {
        if (tell)
            ShowTip(QStringLiteral("项目不存在，请重新选择！"), true, 1000);
        return false;
    }
    return true;
}

void tfrmcode::rentNumbers()
{
    if (rentalAllowed())
        GetNumbers(QString());
}

void tfrmcode::GetNumbers(const QString &given)
{
    const QString block = chklock->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (!projectRowValid(true))
        return;
    const tProRecord project = m_projects.at(cbopro->currentIndex() - 1);
    const int p = provinceBox->currentIndex();
    const QString province =
        p >= 1 && p - 1 < m_provinces.size() ? m_provinces.at(p - 1).ID : QStringLiteral("0");
    const int c = cityBox->currentIndex();
    const QString city =
        c >= 1 && c - 1 < m_cities.size() ? m_cities.at(c - 1).ID : QStringLiteral("0");
    // A given number is one number, whatever the count field holds.
    int count = 1;
    if (given.trimmed().isEmpty()) {
        const std::optional<int> typed = upnum->acceptedValue();
        if (!typed) {
            ShowTip(upnum->rangeText(QStringLiteral("获取数量")), true, 1000);
            upnum->setFocus();
            upnum->selectAll();
            return;
        }
        count = *typed;
    }

    tGetMobParam param;
    param.o = QStringLiteral("0");
    param.pid = project.PID;
    param.block = block;
    param.mobienum = given;
    param.cr = QString::number(operatorBox->currentIndex());
    param.pr = province;
    param.cy = city;
    param.way = QString::number(areaModeBox->currentIndex());
    param.size = QString::number(count);
    const tRentResult r = CodeClient->GetMobNum(param);
    if (r.status == RentStatus::NoReply) {
        // The service may have rented numbers that no frame shows: renting
        // again could rent more. The figures say what is held now.
        emit accountFiguresStale();
        ShowMsg(UnknownRentalText, QStringLiteral("提示"), MsgKind::Information);
        return;
    }
    if (!r.rented()) {
        ShowMsg(r.error, QStringLiteral("提示"), MsgKind::Information);
        // Only once the message has been read.
        if (r.status == RentStatus::LowBalance)
            emit pageRequested(PageKind::Recharge);
        return;
    }
    cuProinfo = project;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const QString &n : r.numbers)
        AddTaskFrame(n, chklock->isChecked(), project, now);
    saveTaskStore();
    funds::takeMoneyFigures(r.money, r.lockMoney);
    emit accountFiguresChanged();
}

Tframemob *tfrmcode::AddTaskFrame(const QString &number, bool multi, const tProRecord &project,
                                  qint64 startedAt)
{
    if (Plugin)
        Plugin->FHideWebUrl(false);
    ++iMaxID;
    auto *frame = new Tframemob(m_taskHost);
    // A type that is not a number offers both receiving and sending.
    bool ok = false;
    const int type = project.Protype.trimmed().toInt(&ok);
    const int protype = ok ? type : 2;
    frame->HideSend(protype);
    if (protype > 0)
        frame->SetRecvMob(project.RecvMob);
    frame->setNumber(number);
    frame->task()->sPid = project.PID;
    frame->setProjectName(project.PName);
    frame->task()->block = multi;
    frame->task()->setSession([] { return TPostInfo{HostUrl, {}, {}, SessionCookie}; });
    frame->task()->setRentedAt(startedAt);
    frame->setObjectName(QStringLiteral("task") + QString::number(iMaxID));
    frame->setDelFrame([this](const QString &name) { DelFrame(name); });
    connect(frame, &Tframemob::accountFiguresChanged, this, &tfrmcode::accountFiguresChanged);
    connect(frame, &Tframemob::accountFiguresStale, this, &tfrmcode::accountFiguresStale);
    connect(frame, &Tframemob::codeArrived, this, &tfrmcode::codeArrived);

    StoredTask stored;
    stored.number = number;
    stored.pid = project.PID;
    stored.project = project.PName;
    stored.protype = project.Protype;
    stored.recvMob = project.RecvMob;
    stored.multi = multi;
    stored.startedAt = startedAt;
    m_stored[frame->objectName()] = stored;
    // What a task has got so far is written as it comes.
    const QString name = frame->objectName();
    auto update = [this, name](const std::function<void(StoredTask &)> &change) {
        if (const auto it = m_stored.find(name); it != m_stored.end()) {
            change(*it);
            saveTaskStore();
        }
    };
    NumberTask *task = frame->task();
    connect(task, &NumberTask::smsReceived, this,
            [update](const QString &text) { update([&](StoredTask &t) { t.sms << text; }); });
    connect(task, &NumberTask::codeFound, this,
            [update](const QString &code) { update([&](StoredTask &t) { t.codes << code; }); });
    connect(task, &NumberTask::smsComplete, this,
            [update] { update([](StoredTask &t) { t.state = StoredTask::SmsComplete; }); });
    connect(task, &NumberTask::ended, this,
            [update] { update([](StoredTask &t) { t.state = StoredTask::Ended; }); });
    m_taskLayout->insertWidget(m_taskLayout->count() - 1, frame);
    for (QWidget *w : frame->findChildren<QWidget *>())
        w->installEventFilter(this);
    frame->installEventFilter(this);
    frame->show();
    emit frameAdded(frame);
    return frame;
}

void tfrmcode::DelFrame(const QString &fname)
{
    const QList<Tframemob *> all = frames();
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        Tframemob *f = all[i];
        if (f->objectName() != fname)
            continue;
        f->task()->setClosing();
        // The frame may be in the middle of its own click handler.
        f->hide();
        f->setParent(nullptr);
        f->deleteLater();
        // Released or blacklisted: nothing is left to remember.
        m_stored.remove(fname);
        break;
    }
    saveTaskStore();
    afterFrameRemoved();
}

void tfrmcode::afterFrameRemoved()
{
    if (frames().isEmpty() && Plugin)
        Plugin->FHideWebUrl(true);
}

void tfrmcode::StopAllTasks()
{
    const QList<Tframemob *> all = frames();
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        all[i]->task()->setClosing();
        delete all[i];
    }
    afterFrameRemoved();
}

void tfrmcode::releaseAll()
{
    if (ShowMsg(QStringLiteral("释放号码会同时停止任务，是否释放所有号码？"),
                QStringLiteral("提示"), MsgKind::Question) == MsgAnswer::Cancel)
        return;
    StopAllTasks();
    const tUserInfo r = CodeClient->RelaseMob(QString());
    if (!r.IsDispoe) {
        ShowMsg(CodeClient->CodeErrMsg, QStringLiteral("提示"), MsgKind::Information);
        return;
    }
    // Only now is nothing left rented: a failed release keeps the store.
    m_stored.clear();
    m_unrestored.clear();
    btnrestore->hide();
    saveTaskStore();
    ShowMsg(QStringLiteral("释放号码成功！"), QStringLiteral("提示"), MsgKind::Information);
    funds::takeMoneyFigures(r.Money, r.LockMoney);
    emit accountFiguresChanged();
}

void tfrmcode::rentGivenNumber()
{
    if (!rentalAllowed() || !projectRowValid(true))
        return;
    if (!givenNumberDialog)
        givenNumberDialog = new TFrmGetOne(this);
    if (givenNumberDialog->exec() == QDialog::Accepted)
        GetNumbers(givenNumberDialog->number());
}

bool tfrmcode::eventFilter(QObject *obj, QEvent *e)
{
    if (e->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent *>(e));
        return true;
    }
    return QWidget::eventFilter(obj, e);
}

void tfrmcode::wheelEvent(QWheelEvent *e)
{
    QScrollBar *bar = taskArea->verticalScrollBar();
    bar->triggerAction(e->angleDelta().y() < 0 ? QAbstractSlider::SliderSingleStepAdd
                                               : QAbstractSlider::SliderSingleStepSub);
    e->accept();
}
