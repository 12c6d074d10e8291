#include "GetCodePage.h"

#include "NumberTaskFrame.h"
#include "core/funds/FundsRules.h"
#include "core/history/TaskFollow.h"
#include "core/history/TaskHistory.h"
#include "core/service/ServiceClient.h"
#include "gui/common/ChannelIdle.h"
#include "gui/common/ExactSpinBox.h"
#include "gui/common/MessageBox.h"
#include "gui/common/MessagePlugin.h"
#include "gui/common/UiColours.h"
#include "gui/common/WebOpen.h"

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

// ---- GivenNumberDialog -------------------------------------------------------------

GivenNumberDialog::GivenNumberDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("givenNumberDialog"));
    setWindowTitle(QStringLiteral("获取指定号码"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    auto *v = new QVBoxLayout(this);
    auto *promptLabel = new QLabel(QStringLiteral("请输入指定的手机号码："));
    promptLabel->setObjectName(QStringLiteral("promptLabel"));
    v->addWidget(promptLabel);
    m_givenNumberEdit = new QLineEdit;
    m_givenNumberEdit->setObjectName(QStringLiteral("givenNumberEdit"));
    m_givenNumberEdit->setMaxLength(11);
    m_givenNumberEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]*")), m_givenNumberEdit));
    v->addWidget(m_givenNumberEdit);
    auto *row = new QHBoxLayout;
    m_okButton = new QPushButton(QStringLiteral("确  定"));
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("取  消"));
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    row->addStretch();
    row->addWidget(m_okButton);
    row->addWidget(m_cancelButton);
    v->addLayout(row);
    connect(m_okButton, &QPushButton::clicked, this, &GivenNumberDialog::checkNumber);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString GivenNumberDialog::number() const
{
    return m_givenNumberEdit->text();
}

void GivenNumberDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    m_givenNumberEdit->setFocus();
    m_givenNumberEdit->selectAll();
}

void GivenNumberDialog::checkNumber()
{
    if (m_givenNumberEdit->text().trimmed().size() == 11)
        accept();
    else
        showTip(QStringLiteral("号码不正确!"), true, 1000);
    m_givenNumberEdit->setFocus();
    m_givenNumberEdit->selectAll();
}

// ---- GetCodePage ------------------------------------------------------------

const QString GetCodePage::UnknownRentalText = QStringLiteral(
    "网络异常，无法确定号码是否已获取，请勿直接重试！可先点击“释放所有”，再重新获取号码。");

GetCodePage::GetCodePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("getCodePage"));
    setWindowTitle(QStringLiteral("获取验证码"));
    resize(836, 469);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_topPanel = new QWidget;
    m_topPanel->setObjectName(QStringLiteral("topPanel"));
    m_topPanel->setFixedHeight(105);
    auto *grid = new QGridLayout(m_topPanel);
    grid->setContentsMargins(8, 6, 8, 6);

    m_projectCombo = new QComboBox;
    m_projectCombo->setObjectName(QStringLiteral("projectCombo"));
    m_projectCombo->setMinimumWidth(220);
    m_searchEdit = new QLineEdit;
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    m_searchEdit->setPlaceholderText(QStringLiteral("搜索项目关键词"));
    m_searchButton = new QPushButton(QStringLiteral("搜   索"));
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    m_registerLink = new QPushButton(QStringLiteral("打开注册页面"));
    m_registerLink->setObjectName(QStringLiteral("registerLink"));
    m_registerLink->setFlat(true);
    m_registerLink->setCursor(Qt::PointingHandCursor);
    m_registerLink->setStyleSheet(UiColours::textStyle(UiColours::link()) +
                                  QStringLiteral(" text-decoration: underline; border: none;"));
    m_registerLink->hide();
    m_linkIcon = new QLabel;
    m_linkIcon->setObjectName(QStringLiteral("linkIcon"));
    m_linkIcon->setFixedSize(16, 16);
    m_linkIcon->setPixmap(style()->standardIcon(QStyle::SP_DirLinkIcon).pixmap(16, 16));
    m_linkIcon->hide();

    m_provinceCombo = new QComboBox;
    m_provinceCombo->setObjectName(QStringLiteral("provinceCombo"));
    m_provinceCombo->addItem(QStringLiteral("不限"));
    m_cityCombo = new QComboBox;
    m_cityCombo->setObjectName(QStringLiteral("cityCombo"));
    m_cityCombo->addItem(QStringLiteral("不限"));
    m_areaModeCombo = new QComboBox;
    m_areaModeCombo->setObjectName(QStringLiteral("areaModeCombo"));
    m_areaModeCombo->addItems({QStringLiteral("指定选定的地区"), QStringLiteral("排除选定的地区")});
    m_multiSmsCheck = new QCheckBox(QStringLiteral("同一项目同一号码接收多条短信"));
    m_multiSmsCheck->setObjectName(QStringLiteral("multiSmsCheck"));

    // Two digits; a count outside what the account allows is refused when
    // renting, never changed into another.
    m_countSpin = new ExactSpinBox(2, this);
    m_countSpin->setObjectName(QStringLiteral("countSpin"));
    m_countSpin->setAccepted(1, MaxCount);
    m_countSpin->setValue(1);
    m_countEdit = m_countSpin->findChild<QLineEdit *>();
    m_countEdit->setObjectName(QStringLiteral("countEdit"));
    m_countEdit->setPlaceholderText(QStringLiteral("数量"));
    m_operatorCombo = new QComboBox;
    m_operatorCombo->setObjectName(QStringLiteral("operatorCombo"));
    m_operatorCombo->addItems({QStringLiteral("不限"), QStringLiteral("电信"),
                               QStringLiteral("移动"), QStringLiteral("联通"),
                               QStringLiteral("170虚拟运营商")});
    m_rentButton = new QPushButton(QStringLiteral("获取号码"));
    m_rentButton->setObjectName(QStringLiteral("rentButton"));
    m_releaseAllButton = new QPushButton(QStringLiteral("释放所有"));
    m_releaseAllButton->setObjectName(QStringLiteral("releaseAllButton"));
    m_givenNumberButton = new QPushButton(QStringLiteral("指定号码"));
    m_restoreButton = new QPushButton;
    m_restoreButton->setObjectName(QStringLiteral("restoreButton"));
    m_restoreButton->hide();
    m_givenNumberButton->setObjectName(QStringLiteral("givenNumberButton"));

    auto label = [](const char *name, const QString &text) {
        auto *l = new QLabel(text);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto *row0 = new QHBoxLayout;
    row0->addWidget(label("projectLabel", QStringLiteral("项目：")));
    row0->addWidget(m_projectCombo, 2);
    row0->addWidget(m_searchEdit, 1);
    row0->addWidget(m_searchButton);
    row0->addWidget(m_linkIcon);
    row0->addWidget(m_registerLink);
    row0->addStretch();
    auto *row1 = new QHBoxLayout;
    row1->addWidget(label("areaLabel", QStringLiteral("选定地区：")));
    row1->addWidget(m_provinceCombo);
    row1->addWidget(m_cityCombo);
    row1->addWidget(m_areaModeCombo);
    row1->addWidget(m_multiSmsCheck);
    row1->addStretch();
    auto *row2 = new QHBoxLayout;
    row2->addWidget(label("countLabel", QStringLiteral("获取数量：")));
    row2->addWidget(m_countSpin);
    row2->addWidget(label("operatorLabel", QStringLiteral("运营商：")));
    row2->addWidget(m_operatorCombo);
    row2->addSpacing(12);
    row2->addWidget(m_rentButton);
    row2->addWidget(m_releaseAllButton);
    row2->addWidget(m_givenNumberButton);
    row2->addWidget(m_restoreButton);
    row2->addStretch();
    grid->addLayout(row0, 0, 0);
    grid->addLayout(row1, 1, 0);
    grid->addLayout(row2, 2, 0);
    outer->addWidget(m_topPanel);

    auto *taskPanel = new QWidget;
    taskPanel->setObjectName(QStringLiteral("taskPanel"));
    auto *taskRow = new QHBoxLayout(taskPanel);
    taskRow->setContentsMargins(0, 0, 0, 0);
    m_taskArea = new QScrollArea;
    m_taskArea->setObjectName(QStringLiteral("taskArea"));
    m_taskArea->setFrameShape(QFrame::NoFrame);
    m_taskArea->setWidgetResizable(true);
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
    m_taskArea->setWidget(m_taskHost);
    taskRow->addWidget(m_taskArea, 1);

    auto *infoPanel = new QWidget;
    infoPanel->setObjectName(QStringLiteral("infoPanel"));
    infoPanel->setFixedWidth(185);
    auto *pv = new QVBoxLayout(infoPanel);
    m_projectInfoBox = new QGroupBox(QStringLiteral("项目提示"));
    m_projectInfoBox->setObjectName(QStringLiteral("projectInfoBox"));
    auto *gv = new QVBoxLayout(m_projectInfoBox);
    m_projectInfoLabel = new QLabel;
    m_projectInfoLabel->setObjectName(QStringLiteral("projectInfoLabel"));
    m_projectInfoLabel->setTextFormat(Qt::PlainText);
    m_projectInfoLabel->setWordWrap(true);
    m_projectInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    gv->addWidget(m_projectInfoLabel);
    gv->addStretch();
    pv->addWidget(m_projectInfoBox);
    taskRow->addWidget(infoPanel);
    outer->addWidget(taskPanel, 1);

    connect(m_rentButton, &QPushButton::clicked, this, &GetCodePage::rentNumbers);
    connect(m_releaseAllButton, &QPushButton::clicked, this, &GetCodePage::releaseAll);
    connect(m_givenNumberButton, &QPushButton::clicked, this, &GetCodePage::rentGivenNumber);
    connect(m_restoreButton, &QPushButton::clicked, this, &GetCodePage::restoreTasks);
    connect(m_searchButton, &QPushButton::clicked, this, &GetCodePage::searchProjects);
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &GetCodePage::searchProjects);
    connect(m_projectCombo, &QComboBox::currentIndexChanged, this,
            &GetCodePage::showProjectDetails);
    connect(m_provinceCombo, &QComboBox::activated, this, &GetCodePage::loadCitiesOfProvince);
    connect(m_registerLink, &QPushButton::clicked, this, &GetCodePage::openProjectAddress);

    // The wheel anywhere on the page scrolls the task area.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

GetCodePage::~GetCodePage()
{
    // The page's web view goes with it.
    if (messagePlugin)
        messagePlugin->setWebPageVisible(false);
}

void GetCodePage::firstLoad(const QString &maxNumbers)
{
    bool ok = false;
    const int max = maxNumbers.trimmed().toInt(&ok);
    // A limit that is no number, or none at all, allows no rental rather
    // than the page's own maximum.
    if (!ok)
        m_limitRefusal = QStringLiteral("帐户的最大号码数无效，无法获取号码！");
    else if (max < 1)
        m_limitRefusal = QStringLiteral("帐户的最大号码数为%1，无法获取号码！").arg(max);
    else
        m_limitRefusal.clear();
    m_countSpin->setAccepted(1, ok && max >= 1 && max <= MaxCount ? max : MaxCount);
    if (!m_limitRefusal.isEmpty())
        showMessageBox(m_limitRefusal, QStringLiteral("提示"), MessageKind::Information);
    loadFavouriteProjects(0, QString());
    loadAreas(1, 0);
    showInfoWeb();
    // Numbers the last run left rented are offered back, so none is
    // forgotten while it still costs money.
    m_unrestored = loadTasks(taskStorePath(), currentUser.userName);
    showRestoreOffer();
}

void GetCodePage::showRestoreOffer()
{
    m_restoreButton->setText(QStringLiteral("恢复上次的任务(%1)").arg(m_unrestored.size()));
    m_restoreButton->setVisible(!m_unrestored.isEmpty());
}

void GetCodePage::restoreTasks()
{
    const QList<StoredTask> tasks = std::exchange(m_unrestored, {});
    m_restoreButton->hide();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const StoredTask &t : tasks) {
        ProjectRecord project;
        project.projectId = t.pid;
        project.projectName = t.project;
        project.projectType = t.projectType;
        project.receivingNumbers = t.recipientNumbers;
        if (m_history)
            m_history->taskRented(restoredRow(t));
        NumberTaskFrame *frame = addTaskFrame(t.number, t.multi, project, t.startedAt);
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

// The history's row of a task brought back, from what the store holds: a
// history started afresh since (the old file set aside) has none, and one
// that has it keeps its own. The area and operator chosen are not kept in
// the store; the price is the project's now, when the list holds it.
HistoryTask GetCodePage::restoredRow(const StoredTask &t) const
{
    HistoryTask row;
    row.account = currentUser.userName;
    row.pid = t.pid;
    row.project = t.project;
    row.number = t.number;
    row.rentedAt = t.startedAt;
    if (projectList.rows)
        for (const ProjectRecord &p : *projectList.rows)
            if (p.projectId == t.pid)
                row.price = p.cost;
    return row;
}

void GetCodePage::saveTaskStore()
{
    QList<StoredTask> open;
    for (NumberTaskFrame *f : frames())
        if (const auto it = m_stored.constFind(f->objectName()); it != m_stored.constEnd())
            open << *it;
    saveTasks(taskStorePath(), currentUser.userName, open + m_unrestored);
}

int GetCodePage::countLimit() const
{
    return m_limitRefusal.isEmpty() ? m_countSpin->acceptedMaximum() : 0;
}

bool GetCodePage::rentalAllowed()
{
    if (m_limitRefusal.isEmpty())
        return true;
    showTip(m_limitRefusal, true, 1000);
    return false;
}

QList<NumberTaskFrame *> GetCodePage::frames() const
{
    return m_taskHost->findChildren<NumberTaskFrame *>(QString(), Qt::FindDirectChildrenOnly);
}

void GetCodePage::showInfoWeb()
{
    if (messagePlugin && !serviceBaseUrl.isEmpty())
        messagePlugin->showWebPage(m_taskArea->viewport()->winId(),
                                   serviceBaseUrl + QStringLiteral("info/info.html"));
}

void GetCodePage::loadFavouriteProjects(int, const QString &keyword)
{
    loadProjects(keyword, true);
}

void GetCodePage::loadProjects(const QString &keyword, bool offerToAdd)
{
    m_projectsStale = false;
    m_projectFilter = keyword;
    // The project chosen stays chosen when the new list still holds it.
    const int chosen = m_projectCombo->currentIndex() - 1;
    const QString chosenPid =
        chosen >= 0 && chosen < m_projects.size() ? m_projects.at(chosen).projectId : QString();
    ProjectListParams p;
    p.pageNo = QStringLiteral("1");
    p.size = QStringLiteral("200");
    p.searchText = keyword;
    projectList = serviceClient->fetchProjects(p);
    // A list that could not be fetched is not the account's list: the next
    // showing of the page asks again.
    m_projectsStale = projectList.count < 0;
    m_projects = projectList.rows ? *projectList.rows : QList<ProjectRecord>();
    if (projectList.count < 1)
        m_projects.clear();
    const QSignalBlocker quiet(m_projectCombo);
    m_projectCombo->clear();
    if (projectList.count > 0) {
        int row = 0;
        for (const ProjectRecord &r : m_projects) {
            m_projectCombo->addItem(r.projectName);
            if (!chosenPid.isEmpty() && r.projectId == chosenPid)
                row = m_projectCombo->count();
        }
        m_projectCombo->insertItem(0, QStringLiteral("共有%1个项目").arg(projectList.count));
        m_projectCombo->setCurrentIndex(row);
    } else {
        m_projectCombo->addItem(QStringLiteral("暂无记录"));
        m_projectCombo->setCurrentIndex(0);
        if (offerToAdd && !m_searchEdit->text().trimmed().isEmpty() &&
            showMessageBox(QStringLiteral("没有相关的项目，是否立即添加一个项目？"),
                           QStringLiteral("提示"), MessageKind::Question) == MessageAnswer::Ok)
            emit pageRequested(PageKind::AddProject);
    }
    showProjectDetails();
}

void GetCodePage::projectsChanged()
{
    // Loaded again when the page is next shown (at once when it is shown
    // now), with the filter in use; nothing is asked of the user.
    m_projectsStale = true;
    if (isVisible())
        reloadStaleProjects();
}

void GetCodePage::reloadStaleProjects()
{
    whenChannelIdle(this, [this] {
        if (m_projectsStale)
            loadProjects(m_projectFilter, false);
    });
}

void GetCodePage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_projectsStale)
        reloadStaleProjects();
}

void GetCodePage::searchProjects()
{
    loadFavouriteProjects(0, m_searchEdit->text().trimmed());
}

void GetCodePage::showProjectDetails()
{
    const int i = m_projectCombo->currentIndex() - 1;
    if (i < 0 || i >= m_projects.size()) {
        m_projectInfoLabel->clear();
        m_registerLink->hide();
        m_linkIcon->hide();
        return;
    }
    resetRecord(currentProject);
    currentProject = m_projects.at(i);
    // One detail a line (a stray carriage return would show as a blank).
    const QString sep = QStringLiteral("\n");
    m_projectInfoLabel->setText(QStringLiteral("项目ID：") + currentProject.projectId + sep +
                                QStringLiteral("项目名称 :") + currentProject.projectName + sep +
                                QStringLiteral("项目单价 :") + currentProject.cost + sep +
                                QStringLiteral("项目说明 :") + currentProject.info + sep);
    m_registerLink->setVisible(true);
    m_linkIcon->setVisible(true);
    // A tool tip that looks like markup is rendered as such: the address is
    // handed over as rich text that shows it literally.
    m_registerLink->setToolTip(currentProject.projectUrl.isEmpty()
                                   ? QString()
                                   : Qt::convertFromPlainText(currentProject.projectUrl));
}

void GetCodePage::openProjectAddress()
{
    openWebAddress(currentProject.projectUrl);
}

void GetCodePage::loadAreas(int parentId, int level)
{
    const ListResult<AreaRecord> r = serviceClient->fetchAreas(QString::number(parentId), level);
    QComboBox *box = level == 0 ? m_provinceCombo : m_cityCombo;
    QList<AreaRecord> &rows = level == 0 ? m_provinces : m_cities;
    rows = r.rows && r.count >= 0 ? *r.rows : QList<AreaRecord>();
    if (level == 0)
        provinceList = r;
    const QSignalBlocker quiet(box);
    box->clear();
    for (const AreaRecord &a : rows)
        box->addItem(a.name);
    box->insertItem(0, QStringLiteral("不限"));
    box->setCurrentIndex(0);
}

void GetCodePage::loadCitiesOfProvince()
{
    const int k = m_provinceCombo->currentIndex();
    if (k >= 1 && k - 1 < m_provinces.size())
        loadAreas(m_provinces.at(k - 1).id.toInt(), 1);
}

bool GetCodePage::projectRowValid(bool tell)
{
    const int row = m_projectCombo->currentIndex();
    if (row < 1) {
        if (tell)
            showTip(QStringLiteral("还没有选择项目，请选择项目后再继续操作！"), true, 1000);
        return false;
    }
    if (row - 1 >= projectList.count || row - 1 >= m_projects.size()) {
        if (tell)
            showTip(QStringLiteral("项目不存在，请重新选择！"), true, 1000);
        return false;
    }
    return true;
}

void GetCodePage::rentNumbers()
{
    if (rentalAllowed())
        requestNumbers(QString());
}

void GetCodePage::requestNumbers(const QString &given)
{
    const QString multiSms =
        m_multiSmsCheck->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (!projectRowValid(true))
        return;
    const ProjectRecord project = m_projects.at(m_projectCombo->currentIndex() - 1);
    const int p = m_provinceCombo->currentIndex();
    const QString province =
        p >= 1 && p - 1 < m_provinces.size() ? m_provinces.at(p - 1).id : QStringLiteral("0");
    const int c = m_cityCombo->currentIndex();
    const QString city =
        c >= 1 && c - 1 < m_cities.size() ? m_cities.at(c - 1).id : QStringLiteral("0");
    // A given number is one number, whatever the count field holds.
    int count = 1;
    if (given.trimmed().isEmpty()) {
        const std::optional<int> typed = m_countSpin->acceptedValue();
        if (!typed) {
            showTip(m_countSpin->rangeText(QStringLiteral("获取数量")), true, 1000);
            m_countSpin->setFocus();
            m_countSpin->selectAll();
            return;
        }
        count = *typed;
    }

    RentParams param;
    param.o = QStringLiteral("0");
    param.pid = project.projectId;
    param.multiSms = multiSms;
    param.number = given;
    param.operatorIndex = QString::number(m_operatorCombo->currentIndex());
    param.provinceId = province;
    param.cityId = city;
    param.areaMode = QString::number(m_areaModeCombo->currentIndex());
    param.size = QString::number(count);
    const RentResult r = serviceClient->rentNumbers(param);
    if (r.status == RentStatus::NoReply && !serviceClient->proxyProblem().isEmpty()) {
        // The proxy stopped the request before it went on: nothing was rented.
        showMessageBox(serviceClient->proxyProblem(), QStringLiteral("提示"),
                       MessageKind::Information);
        return;
    }
    if (r.status == RentStatus::NoReply) {
        // The service may have rented numbers that no frame shows: renting
        // again could rent more. The figures say what is held now.
        emit accountFiguresStale();
        showMessageBox(UnknownRentalText, QStringLiteral("提示"), MessageKind::Information);
        return;
    }
    if (!r.rented()) {
        showMessageBox(r.error, QStringLiteral("提示"), MessageKind::Information);
        // Only once the message has been read.
        if (r.status == RentStatus::LowBalance)
            emit pageRequested(PageKind::Recharge);
        return;
    }
    currentProject = project;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    HistoryTask rented;
    rented.account = currentUser.userName;
    rented.pid = project.projectId;
    rented.project = project.projectName;
    rented.region = chosenRegion();
    rented.carrier = chosenCarrier();
    rented.price = project.cost;
    rented.rentedAt = now;
    for (const QString &n : r.numbers) {
        if (m_history) {
            rented.number = n;
            m_history->taskRented(rented);
        }
        addTaskFrame(n, m_multiSmsCheck->isChecked(), project, now);
    }
    saveTaskStore();
    funds::takeMoneyFigures(r.money, r.lockMoney);
    emit accountFiguresChanged();
}

NumberTaskFrame *GetCodePage::addTaskFrame(const QString &number, bool multi,
                                           const ProjectRecord &project, qint64 startedAt)
{
    if (messagePlugin)
        messagePlugin->setWebPageVisible(false);
    ++lastTaskId;
    auto *frame = new NumberTaskFrame(m_taskHost);
    // A type that is not a number offers both receiving and sending.
    bool ok = false;
    const int type = project.projectType.trimmed().toInt(&ok);
    const int projectType = ok ? type : 2;
    frame->setProjectType(projectType);
    if (projectType > 0)
        frame->setRecipientNumbers(project.receivingNumbers);
    frame->setNumber(number);
    frame->task()->projectId = project.projectId;
    frame->setProjectName(project.projectName);
    frame->task()->multiSms = multi;
    frame->task()->setSession([] { return SessionInfo{serviceBaseUrl, {}, {}, sessionCookie}; });
    frame->task()->setRentedAt(startedAt);
    frame->setObjectName(QStringLiteral("task") + QString::number(lastTaskId));
    frame->setRemoveFrame([this](const QString &name) { removeFrame(name); });
    connect(frame, &NumberTaskFrame::accountFiguresChanged, this,
            &GetCodePage::accountFiguresChanged);
    connect(frame, &NumberTaskFrame::accountFiguresStale, this, &GetCodePage::accountFiguresStale);
    connect(frame, &NumberTaskFrame::codeArrived, this, &GetCodePage::codeArrived);

    StoredTask stored;
    stored.number = number;
    stored.pid = project.projectId;
    stored.project = project.projectName;
    stored.projectType = project.projectType;
    stored.recipientNumbers = project.receivingNumbers;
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
    followInHistory(m_history, task, currentUser.userName, startedAt);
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

void GetCodePage::removeFrame(const QString &frameName)
{
    const QList<NumberTaskFrame *> all = frames();
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        NumberTaskFrame *f = all[i];
        if (f->objectName() != frameName)
            continue;
        f->task()->setClosing();
        // The frame may be in the middle of its own click handler.
        f->hide();
        f->setParent(nullptr);
        f->deleteLater();
        // Released or blacklisted: nothing is left to remember.
        m_stored.remove(frameName);
        break;
    }
    saveTaskStore();
    afterFrameRemoved();
}

void GetCodePage::afterFrameRemoved()
{
    if (frames().isEmpty() && messagePlugin)
        messagePlugin->setWebPageVisible(true);
}

void GetCodePage::stopAllTasks()
{
    const QList<NumberTaskFrame *> all = frames();
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        all[i]->task()->setClosing();
        delete all[i];
    }
    afterFrameRemoved();
}

void GetCodePage::releaseAll()
{
    if (showMessageBox(QStringLiteral("释放号码会同时停止任务，是否释放所有号码？"),
                       QStringLiteral("提示"), MessageKind::Question) == MessageAnswer::Cancel)
        return;
    stopAllTasks();
    const UserInfo r = serviceClient->releaseNumber(QString());
    if (!r.released) {
        // The numbers may still be rented: the stopped tasks stay in the
        // store and are offered back, to be released later.
        for (const StoredTask &t : std::as_const(m_stored))
            m_unrestored << t;
        m_stored.clear();
        showRestoreOffer();
        saveTaskStore();
        showMessageBox(serviceClient->errorMessage, QStringLiteral("提示"),
                       MessageKind::Information);
        return;
    }
    // Only now is nothing left rented: a failed release keeps the store.
    if (m_history) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const QList<StoredTask> &tasks : {m_stored.values(), m_unrestored})
            for (const StoredTask &t : tasks)
                m_history->taskEnded(currentUser.userName, t.number, t.startedAt,
                                     HistoryTask::Outcome::Released, now);
    }
    m_stored.clear();
    m_unrestored.clear();
    m_restoreButton->hide();
    saveTaskStore();
    showMessageBox(QStringLiteral("释放号码成功！"), QStringLiteral("提示"),
                   MessageKind::Information);
    funds::takeMoneyFigures(r.money, r.lockMoney);
    emit accountFiguresChanged();
}

void GetCodePage::setHistory(TaskHistory *history)
{
    m_history = history;
}

QString GetCodePage::chosenRegion() const
{
    QString region;
    if (m_provinceCombo->currentIndex() >= 1)
        region = m_provinceCombo->currentText();
    if (m_cityCombo->currentIndex() >= 1)
        region += (region.isEmpty() ? QString() : QStringLiteral(" ")) + m_cityCombo->currentText();
    if (!region.isEmpty() && m_areaModeCombo->currentIndex() == 1)
        region.prepend(QStringLiteral("排除 "));
    return region;
}

QString GetCodePage::chosenCarrier() const
{
    return m_operatorCombo->currentIndex() >= 1 ? m_operatorCombo->currentText() : QString();
}

void GetCodePage::rentGivenNumber()
{
    if (!rentalAllowed() || !projectRowValid(true))
        return;
    if (!m_givenNumberDialog)
        m_givenNumberDialog = new GivenNumberDialog(this);
    if (m_givenNumberDialog->exec() == QDialog::Accepted)
        requestNumbers(m_givenNumberDialog->number());
}

bool GetCodePage::eventFilter(QObject *obj, QEvent *e)
{
    if (e->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent *>(e));
        return true;
    }
    return QWidget::eventFilter(obj, e);
}

void GetCodePage::wheelEvent(QWheelEvent *e)
{
    QScrollBar *bar = m_taskArea->verticalScrollBar();
    bar->triggerAction(e->angleDelta().y() < 0 ? QAbstractSlider::SliderSingleStepAdd
                                               : QAbstractSlider::SliderSingleStepSub);
    e->accept();
}
