#include "TaskFrame.h"

#include "gui/common/MessageBox.h"
#include "gui/common/OwnClipboard.h"
#include "gui/common/UiColours.h"
#include "gui/common/LinkButton.h"
#include "core/tasks/CodeRules.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>

namespace {

QPushButton *linkButton(const QString &text, const char *name, QWidget *parent)
{
    auto *b = new LinkButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

const QString CopyHint = QStringLiteral("点击复制");
// The SMS box grows with its text up to this many lines; beyond, it scrolls
// and its tool tip holds the whole text.
constexpr int MaxSmsLines = 10;

} // namespace

Tframemob::Tframemob(QWidget *owner) : QFrame(owner)
{
    setObjectName(QStringLiteral("framemob"));
    resize(633, m_baseHeight);
    setFixedHeight(m_baseHeight);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    groupBox = new QGroupBox(this);
    groupBox->setObjectName(QStringLiteral("gb"));
    outer->addWidget(groupBox);

    auto *grid = new QGridLayout(groupBox);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(3);

    numberCaption = new QLabel(QStringLiteral("手机号："), groupBox);
    numberCaption->setObjectName(QStringLiteral("Label1"));
    edtmob = new QLineEdit(groupBox);
    edtmob->setObjectName(QStringLiteral("edtmob"));
    edtmob->setReadOnly(true);
    edtmob->setCursor(Qt::PointingHandCursor);
    // Wide enough for an 11-digit number with room to spare.
    edtmob->setFixedWidth(edtmob->fontMetrics().horizontalAdvance(QStringLiteral("000000000000")) +
                          16);
    edtmob->installEventFilter(this);
    releaseLink = linkButton(QStringLiteral("释放号码"), "Label3", groupBox);
    blacklistLink = linkButton(QStringLiteral("加入黑名单"), "Label5", groupBox);
    lblget = linkButton(QStringLiteral("获取验证码"), "lblget", groupBox);
    lblget->setFixedWidth(110);

    codeCaption = new QLabel(QStringLiteral("验证码："), groupBox);
    codeCaption->setObjectName(QStringLiteral("Label2"));
    codePanel = new QWidget(groupBox);
    codePanel->setObjectName(QStringLiteral("pnlcode"));
    codePanel->setAutoFillBackground(true);
    QPalette pal = codePanel->palette();
    pal.setColor(QPalette::Window, UiColours::taskArea());
    codePanel->setPalette(pal);
    codePanel->setCursor(Qt::PointingHandCursor);
    codePanel->setMinimumHeight(22);
    codePanel->installEventFilter(this);
    codeRow = new QHBoxLayout(codePanel);
    codeRow->setContentsMargins(4, 0, 4, 0);
    codeRow->setSpacing(0);
    codeHint = new QLabel(codePanel);
    codeHint->setObjectName(QStringLiteral("lbltip"));
    codeHint->setStyleSheet(UiColours::textStyle(UiColours::note()));
    codeHint->installEventFilter(this);
    codeRow->addWidget(codeHint);
    codeRow->addStretch();

    smsText = new QPlainTextEdit(groupBox);
    smsText->setObjectName(QStringLiteral("Memo1"));
    smsText->setReadOnly(true);
    smsText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    smsText->viewport()->setCursor(Qt::PointingHandCursor);
    smsText->setToolTip(CopyHint);
    smsText->viewport()->installEventFilter(this);

    sendTextCaption = new QLabel(QStringLiteral("短信内容："), groupBox);
    sendTextCaption->setObjectName(QStringLiteral("Label4"));
    edtsms = new QLineEdit(groupBox);
    edtsms->setObjectName(QStringLiteral("edtsms"));
    edtsms->setPlaceholderText(QStringLiteral("输入要发送的短信内容"));
    recipientCaption = new QLabel(QStringLiteral("接收号码："), groupBox);
    recipientCaption->setObjectName(QStringLiteral("Label6"));
    cborecv = new QComboBox(groupBox);
    cborecv->setObjectName(QStringLiteral("cborecv"));
    cborecv->setMinimumWidth(110);
    btnsend = new QPushButton(QStringLiteral("发送短信"), groupBox);
    btnsend->setObjectName(QStringLiteral("btnsend"));

    auto *numberRow = new QHBoxLayout;
    numberRow->addWidget(numberCaption);
    numberRow->addWidget(edtmob);
    numberRow->addWidget(releaseLink);
    numberRow->addWidget(blacklistLink);
    numberRow->addStretch();
    numberRow->addWidget(lblget);
    grid->addLayout(numberRow, 0, 0, 1, 2);
    grid->addWidget(codeCaption, 1, 0);
    grid->addWidget(codePanel, 1, 1);
    // The send row takes the frame's whole width: beside the SMS box the
    // content field had no room left to show what is typed.
    auto *sendRow = new QHBoxLayout;
    sendRow->addWidget(sendTextCaption);
    sendRow->addWidget(edtsms, 1);
    sendRow->addWidget(recipientCaption);
    sendRow->addWidget(cborecv);
    sendRow->addWidget(btnsend);
    grid->addLayout(sendRow, 2, 0, 1, 3);
    grid->addWidget(smsText, 0, 2, 2, 1);
    edtsms->setMinimumWidth(edtsms->fontMetrics().horizontalAdvance(QString(16, QChar(0x6d4b))));
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    // Screen readers name the fields after their captions.
    numberCaption->setBuddy(edtmob);
    sendTextCaption->setBuddy(edtsms);
    recipientCaption->setBuddy(cborecv);
    smsText->setAccessibleName(QStringLiteral("收到的短信"));
    // The box is read only: Tab goes on to the next control.
    smsText->setTabChangesFocus(true);
    orderTabStops();

    connect(lblget, &QPushButton::clicked, this, &Tframemob::onGetClicked);
    connect(btnsend, &QPushButton::clicked, this, &Tframemob::onSendClicked);
    // Enter in the content field sends, as the button does while it may.
    connect(edtsms, &QLineEdit::returnPressed, this, [this] {
        if (btnsend->isVisible() && btnsend->isEnabled())
            onSendClicked();
    });
    connect(releaseLink, &QPushButton::clicked, this, &Tframemob::onReleaseClicked);
    connect(blacklistLink, &QPushButton::clicked, this, &Tframemob::onBlacklistClicked);

    const bool autoCode = SysInfo && SysInfo->AutoGetCode;
    codeHint->setText(autoCode
                          ? QStringLiteral("正在获取验证码，请稍后...")
                          : QStringLiteral("没有打开自动提取验证码，可在“参数设置”中进行设置"));

    // The task starts its clock and its first poll timer here.
    m_task = new NumberTask(this);
    connect(m_task, &NumberTask::pollStarted, this, &Tframemob::showPollCount);
    connect(m_task, &NumberTask::smsComplete, this, &Tframemob::showSmsComplete);
    connect(m_task, &NumberTask::smsReceived, this, &Tframemob::showSms);
    connect(m_task, &NumberTask::codeFound, this, &Tframemob::AddCodeLabel);
    connect(m_task, &NumberTask::codeFound, this, [this](const QString &code) {
        emit codeArrived(groupBox->title(), m_task->number(), code);
    });
    connect(m_task, &NumberTask::ended, this, &Tframemob::showEnded);
    connect(m_task, &NumberTask::sendStateChanged, this, &Tframemob::showSendState);
    connect(m_task, &NumberTask::tip, this,
            [](const QString &text, int displayTime) { ShowTip(text, true, displayTime); });
    connect(m_task, &NumberTask::accountFiguresChanged, this, &Tframemob::accountFiguresChanged);
    connect(m_task, &NumberTask::accountFiguresStale, this, &Tframemob::accountFiguresStale);
}

Tframemob::~Tframemob()
{
    // The task goes first, so nothing it reports reaches a frame half gone;
    // it drops a reply still to come.
    delete m_task;
    ClearCodeLabels();
}

void Tframemob::HideSend(int itype)
{
    if (itype == 0) {
        m_baseHeight = 74;
        for (QWidget *w :
             {static_cast<QWidget *>(sendTextCaption), static_cast<QWidget *>(edtsms),
              static_cast<QWidget *>(btnsend), static_cast<QWidget *>(recipientCaption),
              static_cast<QWidget *>(cborecv)})
            w->hide();
    } else if (itype == 1) {
        m_baseHeight = 104;
        for (QWidget *w : {static_cast<QWidget *>(codeCaption), codePanel,
                           static_cast<QWidget *>(smsText), static_cast<QWidget *>(lblget)})
            w->hide();
    } else {
        m_baseHeight = 135;
    }
    setFixedHeight(m_baseHeight);
    m_task->setProtype(itype);
    fitSmsBox();
}

void Tframemob::SetRecvMob(const QString &sMob)
{
    if (sMob.isEmpty())
        return;
    QString lines = sMob;
    lines.replace(QLatin1Char(','), QLatin1Char('\n'));
    cborecv->clear();
    cborecv->addItems(lines.split(QLatin1Char('\n')));
    if (cborecv->count() > 0)
        cborecv->setCurrentIndex(0);
}

void Tframemob::setNumber(const QString &number)
{
    edtmob->setText(number);
    m_task->setNumber(number);
}

QString Tframemob::number() const
{
    return edtmob->text();
}

void Tframemob::setProjectName(const QString &name)
{
    groupBox->setTitle(name);
}

QList<QLabel *> Tframemob::codeLabels() const
{
    QList<QLabel *> out;
    for (QLabel *l : codePanel->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (l != codeHint)
            out.append(l);
    return out;
}

void Tframemob::showRestored(const QStringList &sms, const QStringList &codes, bool smsComplete)
{
    for (const QString &text : sms)
        showSms(text);
    for (const QString &code : codes)
        AddCodeLabel(code);
    if (smsComplete)
        showSmsComplete();
}

void Tframemob::onGetClicked()
{
    m_task->pollNow();
}

void Tframemob::showPollCount(int count)
{
    lblget->setText(QStringLiteral("第%1次获取中").arg(count));
}

void Tframemob::showSmsComplete()
{
    lblget->setText(QStringLiteral("已获取"));
    lblget->setEnabled(false);
}

void Tframemob::showSms(const QString &text)
{
    if (!m_smsShown) {
        m_smsShown = true;
        smsText->setPlainText(text);
    } else {
        smsText->appendPlainText(text);
    }
    fitSmsBox();
}

void Tframemob::fitSmsBox()
{
    const QString text = smsText->toPlainText();
    // The whole text on hover, wrapped (rich text wraps, plain does not).
    smsText->setToolTip(
        text.trimmed().isEmpty()
            ? CopyHint
            : QStringLiteral("<qt>") +
                  text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                  QStringLiteral("<br><i>") + CopyHint + QStringLiteral("</i></qt>"));
    // The box's size is known once the frame is laid out on screen.
    if (smsText->isHidden() || !isVisible())
        return;
    // The box's height at the frame's own height, and what the text needs
    // in the box's width.
    const int boxAtBase = smsText->height() - (height() - m_baseHeight);
    const int margins = 2 * (smsText->frameWidth() + int(smsText->document()->documentMargin()));
    const int width = smsText->viewport()->width() - 2 * int(smsText->document()->documentMargin());
    if (width <= 0)
        return;
    const QFontMetrics fm = smsText->fontMetrics();
    const int needed =
        fm.boundingRect(QRect(0, 0, width, fm.lineSpacing() * 1000), Qt::TextWrapAnywhere, text)
            .height() +
        margins;
    const int most = fm.lineSpacing() * MaxSmsLines + margins;
    int extra = qBound(0, qMin(needed, most) - boxAtBase, most);
    setFixedHeight(m_baseHeight + extra);
    // The box's own line breaking has the last word: the lines it still
    // scrolls to, it gets too, within the limit.
    for (int round = 0; round < 3; ++round) {
        const int hidden = smsText->verticalScrollBar()->maximum();
        const int room = most - smsText->height();
        if (hidden <= 0 || room <= 0)
            break;
        extra += qMin(hidden * fm.lineSpacing(), room);
        setFixedHeight(m_baseHeight + extra);
    }
}

void Tframemob::showEvent(QShowEvent *e)
{
    QFrame::showEvent(e);
    QMetaObject::invokeMethod(this, &Tframemob::fitSmsBox, Qt::QueuedConnection);
}

void Tframemob::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    // Another width wraps the SMS into other lines.
    if (e->oldSize().width() != e->size().width())
        QMetaObject::invokeMethod(this, &Tframemob::fitSmsBox, Qt::QueuedConnection);
}

void Tframemob::showEnded()
{
    lblget->setText(QStringLiteral("任务已结束"));
    lblget->setEnabled(false);
    const QString rule(26, QLatin1Char('-'));
    smsText->appendPlainText(rule);
    smsText->appendPlainText(QStringLiteral("任务已结束"));
    smsText->appendPlainText(rule);
}

void Tframemob::AddCodeLabel(const QString &code)
{
    codeHint->hide();
    auto *label = new QLabel(codePanel);
    // Text from the service is never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(code + QStringLiteral("  "));
    setCodeLabelColour(label, UiColours::link());
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(CopyHint);
    // Reached by Tab and copied by Enter or Space, as by a click.
    label->setFocusPolicy(Qt::StrongFocus);
    label->setAccessibleName(QStringLiteral("验证码 %1").arg(code));
    label->setAccessibleDescription(CopyHint);
    label->installEventFilter(this);
    codeRow->insertWidget(codeRow->count() - 1, label);
    // Shown now, not when the layout gets to it: Tab reaches it at once.
    if (codePanel->isVisible())
        label->show();
    orderTabStops();
}

void Tframemob::orderTabStops()
{
    // A new code label joins the focus chain at the window's end; it is put
    // back in its place in the frame's reading order.
    QList<QWidget *> order{edtmob};
    for (QLabel *code : codeLabels())
        order << code;
    order << smsText << edtsms << cborecv << btnsend << releaseLink << blacklistLink << lblget;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void Tframemob::ClearCodeLabels()
{
    const QList<QLabel *> labels =
        codePanel->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    for (qsizetype i = labels.size() - 1; i >= 0; --i)
        delete labels[i];
    codeHint = nullptr;
}

void Tframemob::onCodeLabelClicked(QLabel *label)
{
    const QString code = label->text().trimmed();
    OwnClipboard::put(code);
    setCodeLabelColour(label, UiColours::alert());
    ShowTip(code + QStringLiteral(" 验证码已复制"), true, 10);
}

void Tframemob::onSendClicked()
{
    m_task->send(cborecv->currentText(), edtsms->text());
}

void Tframemob::showSendState(const QString &caption, bool enabled)
{
    btnsend->setText(caption);
    btnsend->setEnabled(enabled);
}

void Tframemob::onReleaseClicked()
{
    if (m_task->release() && m_delFrame)
        m_delFrame(objectName());
}

void Tframemob::onBlacklistClicked()
{
    if (m_task->addBlack() && m_delFrame)
        m_delFrame(objectName());
}

void Tframemob::onNumberClicked()
{
    OwnClipboard::put(number());
    edtmob->setStyleSheet(UiColours::textStyle(UiColours::alert()));
    ShowTip(number() + QStringLiteral(" 号码已复制"), true, 10);
}

void Tframemob::onSmsTextClicked()
{
    if (smsText->toPlainText().trimmed().isEmpty()) {
        ShowTip(QStringLiteral("还没有短信内容，无法复制"), true, 1000);
        return;
    }
    OwnClipboard::put(smsText->toPlainText());
    ShowTip(QStringLiteral("短信内容已复制"), true, 10);
}

void Tframemob::onCodePanelClicked()
{
    ShowTip(QStringLiteral("暂无验证码可复制"), true, 10);
}

void Tframemob::setCodeLabelColour(QLabel *label, const QColor &colour)
{
    // A label draws no focus frame of its own.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid transparent; }"
                                        " QLabel:focus { border: 1px dotted %1; }")
                             .arg(colour.name()));
}

bool Tframemob::eventFilter(QObject *obj, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        const bool press = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        if (auto *label = qobject_cast<QLabel *>(obj);
            press && label && label->parent() == codePanel && label != codeHint) {
            onCodeLabelClicked(label);
            return true;
        }
        if (press && obj == edtmob) {
            onNumberClicked();
            return true;
        }
    }
    if (e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        if (obj == edtmob) {
            onNumberClicked();
        } else if (obj == smsText->viewport()) {
            onSmsTextClicked();
        } else if (obj == codePanel || obj == codeHint) {
            onCodePanelClicked();
        } else if (auto *label = qobject_cast<QLabel *>(obj);
                   label && label->parent() == codePanel) {
            onCodeLabelClicked(label);
            return true;
        }
    }
    return QFrame::eventFilter(obj, e);
}
