#include "NumberTaskFrame.h"

#include "core/settings/ClientSettings.h"
#include "core/tasks/CodeRules.h"
#include "gui/common/LinkButton.h"
#include "gui/common/MessageBox.h"
#include "gui/common/OwnClipboard.h"
#include "gui/common/UiColours.h"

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

NumberTaskFrame::NumberTaskFrame(QWidget *owner) : QFrame(owner)
{
    setObjectName(QStringLiteral("taskFrame"));
    resize(633, m_baseHeight);
    setFixedHeight(m_baseHeight);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    m_groupBox = new QGroupBox(this);
    m_groupBox->setObjectName(QStringLiteral("groupBox"));
    outer->addWidget(m_groupBox);

    auto *grid = new QGridLayout(m_groupBox);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(3);

    m_numberCaption = new QLabel(QStringLiteral("手机号："), m_groupBox);
    m_numberCaption->setObjectName(QStringLiteral("numberCaption"));
    m_numberEdit = new QLineEdit(m_groupBox);
    m_numberEdit->setObjectName(QStringLiteral("numberEdit"));
    m_numberEdit->setReadOnly(true);
    m_numberEdit->setCursor(Qt::PointingHandCursor);
    // Wide enough for an 11-digit number with room to spare.
    m_numberEdit->setFixedWidth(
        m_numberEdit->fontMetrics().horizontalAdvance(QStringLiteral("000000000000")) + 16);
    m_numberEdit->installEventFilter(this);
    m_releaseLink = linkButton(QStringLiteral("释放号码"), "releaseLink", m_groupBox);
    m_blacklistLink = linkButton(QStringLiteral("加入黑名单"), "blacklistLink", m_groupBox);
    m_pollLink = linkButton(QStringLiteral("获取验证码"), "pollLink", m_groupBox);
    m_pollLink->setFixedWidth(110);

    m_codeCaption = new QLabel(QStringLiteral("验证码："), m_groupBox);
    m_codeCaption->setObjectName(QStringLiteral("codeCaption"));
    m_codePanel = new QWidget(m_groupBox);
    m_codePanel->setObjectName(QStringLiteral("codePanel"));
    m_codePanel->setAutoFillBackground(true);
    QPalette pal = m_codePanel->palette();
    pal.setColor(QPalette::Window, UiColours::taskArea());
    m_codePanel->setPalette(pal);
    m_codePanel->setCursor(Qt::PointingHandCursor);
    m_codePanel->setMinimumHeight(22);
    m_codePanel->installEventFilter(this);
    m_codeRow = new QHBoxLayout(m_codePanel);
    m_codeRow->setContentsMargins(4, 0, 4, 0);
    m_codeRow->setSpacing(0);
    m_codeHint = new QLabel(m_codePanel);
    m_codeHint->setObjectName(QStringLiteral("codeHint"));
    m_codeHint->setStyleSheet(UiColours::textStyle(UiColours::note()));
    m_codeHint->installEventFilter(this);
    m_codeRow->addWidget(m_codeHint);
    m_codeRow->addStretch();

    m_smsText = new QPlainTextEdit(m_groupBox);
    m_smsText->setObjectName(QStringLiteral("smsText"));
    m_smsText->setReadOnly(true);
    m_smsText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_smsText->viewport()->setCursor(Qt::PointingHandCursor);
    m_smsText->setToolTip(CopyHint);
    m_smsText->viewport()->installEventFilter(this);

    m_sendTextCaption = new QLabel(QStringLiteral("短信内容："), m_groupBox);
    m_sendTextCaption->setObjectName(QStringLiteral("sendTextCaption"));
    m_sendTextEdit = new QLineEdit(m_groupBox);
    m_sendTextEdit->setObjectName(QStringLiteral("sendTextEdit"));
    m_sendTextEdit->setPlaceholderText(QStringLiteral("输入要发送的短信内容"));
    m_recipientCaption = new QLabel(QStringLiteral("接收号码："), m_groupBox);
    m_recipientCaption->setObjectName(QStringLiteral("recipientCaption"));
    m_recipientCombo = new QComboBox(m_groupBox);
    m_recipientCombo->setObjectName(QStringLiteral("recipientCombo"));
    m_recipientCombo->setMinimumWidth(110);
    m_sendButton = new QPushButton(QStringLiteral("发送短信"), m_groupBox);
    m_sendButton->setObjectName(QStringLiteral("sendButton"));

    auto *numberRow = new QHBoxLayout;
    numberRow->addWidget(m_numberCaption);
    numberRow->addWidget(m_numberEdit);
    numberRow->addWidget(m_releaseLink);
    numberRow->addWidget(m_blacklistLink);
    numberRow->addStretch();
    numberRow->addWidget(m_pollLink);
    grid->addLayout(numberRow, 0, 0, 1, 2);
    grid->addWidget(m_codeCaption, 1, 0);
    grid->addWidget(m_codePanel, 1, 1);
    // The send row takes the frame's whole width: beside the SMS box the
    // content field had no room left to show what is typed.
    auto *sendRow = new QHBoxLayout;
    sendRow->addWidget(m_sendTextCaption);
    sendRow->addWidget(m_sendTextEdit, 1);
    sendRow->addWidget(m_recipientCaption);
    sendRow->addWidget(m_recipientCombo);
    sendRow->addWidget(m_sendButton);
    grid->addLayout(sendRow, 2, 0, 1, 3);
    grid->addWidget(m_smsText, 0, 2, 2, 1);
    m_sendTextEdit->setMinimumWidth(
        m_sendTextEdit->fontMetrics().horizontalAdvance(QString(16, QChar(0x6d4b))));
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    // Screen readers name the fields after their captions.
    m_numberCaption->setBuddy(m_numberEdit);
    m_sendTextCaption->setBuddy(m_sendTextEdit);
    m_recipientCaption->setBuddy(m_recipientCombo);
    m_smsText->setAccessibleName(QStringLiteral("收到的短信"));
    // The box is read only: Tab goes on to the next control.
    m_smsText->setTabChangesFocus(true);
    orderTabStops();

    connect(m_pollLink, &QPushButton::clicked, this, &NumberTaskFrame::onGetClicked);
    connect(m_sendButton, &QPushButton::clicked, this, &NumberTaskFrame::onSendClicked);
    // Enter in the content field sends, as the button does while it may.
    connect(m_sendTextEdit, &QLineEdit::returnPressed, this, [this] {
        if (m_sendButton->isVisible() && m_sendButton->isEnabled())
            onSendClicked();
    });
    connect(m_releaseLink, &QPushButton::clicked, this, &NumberTaskFrame::onReleaseClicked);
    connect(m_blacklistLink, &QPushButton::clicked, this, &NumberTaskFrame::onBlacklistClicked);

    const bool autoCode = clientSettings && clientSettings->autoExtractCode;
    m_codeHint->setText(autoCode
                            ? QStringLiteral("正在获取验证码，请稍后...")
                            : QStringLiteral("没有打开自动提取验证码，可在“参数设置”中进行设置"));

    // The task starts its clock and its first poll timer here.
    m_task = new NumberTask(this);
    connect(m_task, &NumberTask::pollStarted, this, &NumberTaskFrame::showPollCount);
    connect(m_task, &NumberTask::smsComplete, this, &NumberTaskFrame::showSmsComplete);
    connect(m_task, &NumberTask::smsReceived, this, &NumberTaskFrame::showSms);
    connect(m_task, &NumberTask::codeFound, this, &NumberTaskFrame::addCodeLabel);
    connect(m_task, &NumberTask::codeFound, this, [this](const QString &code) {
        emit codeArrived(m_groupBox->title(), m_task->number(), code);
    });
    connect(m_task, &NumberTask::ended, this, &NumberTaskFrame::showEnded);
    connect(m_task, &NumberTask::sendStateChanged, this, &NumberTaskFrame::showSendState);
    connect(m_task, &NumberTask::tip, this,
            [](const QString &text, int displayTime) { showTip(text, true, displayTime); });
    connect(m_task, &NumberTask::accountFiguresChanged, this,
            &NumberTaskFrame::accountFiguresChanged);
    connect(m_task, &NumberTask::accountFiguresStale, this, &NumberTaskFrame::accountFiguresStale);
}

NumberTaskFrame::~NumberTaskFrame()
{
    // The task goes first, so nothing it reports reaches a frame half gone;
    // it drops a reply still to come.
    delete m_task;
    clearCodeLabels();
}

void NumberTaskFrame::setProjectType(int type)
{
    if (type == 0) {
        m_baseHeight = 74;
        for (QWidget *w :
             {static_cast<QWidget *>(m_sendTextCaption), static_cast<QWidget *>(m_sendTextEdit),
              static_cast<QWidget *>(m_sendButton), static_cast<QWidget *>(m_recipientCaption),
              static_cast<QWidget *>(m_recipientCombo)})
            w->hide();
    } else if (type == 1) {
        m_baseHeight = 104;
        for (QWidget *w : {static_cast<QWidget *>(m_codeCaption), m_codePanel,
                           static_cast<QWidget *>(m_smsText), static_cast<QWidget *>(m_pollLink)})
            w->hide();
    } else {
        m_baseHeight = 135;
    }
    setFixedHeight(m_baseHeight);
    m_task->setProjectType(type);
    fitSmsBox();
}

void NumberTaskFrame::setRecipientNumbers(const QString &numbers)
{
    if (numbers.isEmpty())
        return;
    QString lines = numbers;
    lines.replace(QLatin1Char(','), QLatin1Char('\n'));
    m_recipientCombo->clear();
    m_recipientCombo->addItems(lines.split(QLatin1Char('\n')));
    if (m_recipientCombo->count() > 0)
        m_recipientCombo->setCurrentIndex(0);
}

void NumberTaskFrame::setNumber(const QString &number)
{
    m_numberEdit->setText(number);
    m_task->setNumber(number);
}

QString NumberTaskFrame::number() const
{
    return m_numberEdit->text();
}

void NumberTaskFrame::setProjectName(const QString &name)
{
    m_groupBox->setTitle(name);
}

QList<QLabel *> NumberTaskFrame::codeLabels() const
{
    QList<QLabel *> out;
    for (QLabel *l : m_codePanel->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (l != m_codeHint)
            out.append(l);
    return out;
}

void NumberTaskFrame::showRestored(const QStringList &sms, const QStringList &codes,
                                   bool smsComplete)
{
    for (const QString &text : sms)
        showSms(text);
    for (const QString &code : codes)
        addCodeLabel(code);
    if (smsComplete)
        showSmsComplete();
}

void NumberTaskFrame::onGetClicked()
{
    m_task->pollNow();
}

void NumberTaskFrame::showPollCount(int count)
{
    m_pollLink->setText(QStringLiteral("第%1次获取中").arg(count));
}

void NumberTaskFrame::showSmsComplete()
{
    m_pollLink->setText(QStringLiteral("已获取"));
    m_pollLink->setEnabled(false);
}

void NumberTaskFrame::showSms(const QString &text)
{
    if (!m_smsShown) {
        m_smsShown = true;
        m_smsText->setPlainText(text);
    } else {
        m_smsText->appendPlainText(text);
    }
    fitSmsBox();
}

void NumberTaskFrame::fitSmsBox()
{
    const QString text = m_smsText->toPlainText();
    // The whole text on hover, wrapped (rich text wraps, plain does not).
    m_smsText->setToolTip(
        text.trimmed().isEmpty()
            ? CopyHint
            : QStringLiteral("<qt>") +
                  text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                  QStringLiteral("<br><i>") + CopyHint + QStringLiteral("</i></qt>"));
    // The box's size is known once the frame is laid out on screen.
    if (m_smsText->isHidden() || !isVisible())
        return;
    // The box's height at the frame's own height, and what the text needs
    // in the box's width.
    const int boxAtBase = m_smsText->height() - (height() - m_baseHeight);
    const int margins =
        2 * (m_smsText->frameWidth() + int(m_smsText->document()->documentMargin()));
    const int width =
        m_smsText->viewport()->width() - 2 * int(m_smsText->document()->documentMargin());
    if (width <= 0)
        return;
    const QFontMetrics fm = m_smsText->fontMetrics();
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
        const int hidden = m_smsText->verticalScrollBar()->maximum();
        const int room = most - m_smsText->height();
        if (hidden <= 0 || room <= 0)
            break;
        extra += qMin(hidden * fm.lineSpacing(), room);
        setFixedHeight(m_baseHeight + extra);
    }
}

void NumberTaskFrame::showEvent(QShowEvent *e)
{
    QFrame::showEvent(e);
    QMetaObject::invokeMethod(this, &NumberTaskFrame::fitSmsBox, Qt::QueuedConnection);
}

void NumberTaskFrame::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    // Another width wraps the SMS into other lines.
    if (e->oldSize().width() != e->size().width())
        QMetaObject::invokeMethod(this, &NumberTaskFrame::fitSmsBox, Qt::QueuedConnection);
}

void NumberTaskFrame::showEnded()
{
    m_pollLink->setText(QStringLiteral("任务已结束"));
    m_pollLink->setEnabled(false);
    const QString rule(26, QLatin1Char('-'));
    m_smsText->appendPlainText(rule);
    m_smsText->appendPlainText(QStringLiteral("任务已结束"));
    m_smsText->appendPlainText(rule);
}

void NumberTaskFrame::addCodeLabel(const QString &code)
{
    m_codeHint->hide();
    auto *label = new QLabel(m_codePanel);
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
    m_codeRow->insertWidget(m_codeRow->count() - 1, label);
    // Shown now, not when the layout gets to it: Tab reaches it at once.
    if (m_codePanel->isVisible())
        label->show();
    orderTabStops();
}

void NumberTaskFrame::orderTabStops()
{
    // A new code label joins the focus chain at the window's end; it is put
    // back in its place in the frame's reading order.
    QList<QWidget *> order{m_numberEdit};
    for (QLabel *code : codeLabels())
        order << code;
    order << m_smsText << m_sendTextEdit << m_recipientCombo << m_sendButton << m_releaseLink
          << m_blacklistLink << m_pollLink;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void NumberTaskFrame::clearCodeLabels()
{
    const QList<QLabel *> labels =
        m_codePanel->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    for (qsizetype i = labels.size() - 1; i >= 0; --i)
        delete labels[i];
    m_codeHint = nullptr;
}

void NumberTaskFrame::onCodeLabelClicked(QLabel *label)
{
    const QString code = label->text().trimmed();
    OwnClipboard::put(code);
    setCodeLabelColour(label, UiColours::alert());
    showTip(code + QStringLiteral(" 验证码已复制"), true, 10);
}

void NumberTaskFrame::onSendClicked()
{
    m_task->send(m_recipientCombo->currentText(), m_sendTextEdit->text());
}

void NumberTaskFrame::showSendState(const QString &caption, bool enabled)
{
    m_sendButton->setText(caption);
    m_sendButton->setEnabled(enabled);
}

void NumberTaskFrame::onReleaseClicked()
{
    if (m_task->release() && m_removeFrame)
        m_removeFrame(objectName());
}

void NumberTaskFrame::onBlacklistClicked()
{
    if (m_task->addToBlacklist() && m_removeFrame)
        m_removeFrame(objectName());
}

void NumberTaskFrame::onNumberClicked()
{
    OwnClipboard::put(number());
    m_numberEdit->setStyleSheet(UiColours::textStyle(UiColours::alert()));
    showTip(number() + QStringLiteral(" 号码已复制"), true, 10);
}

void NumberTaskFrame::onSmsTextClicked()
{
    if (m_smsText->toPlainText().trimmed().isEmpty()) {
        showTip(QStringLiteral("还没有短信内容，无法复制"), true, 1000);
        return;
    }
    OwnClipboard::put(m_smsText->toPlainText());
    showTip(QStringLiteral("短信内容已复制"), true, 10);
}

void NumberTaskFrame::onCodePanelClicked()
{
    showTip(QStringLiteral("暂无验证码可复制"), true, 10);
}

void NumberTaskFrame::setCodeLabelColour(QLabel *label, const QColor &colour)
{
    // A label draws no focus frame of its own.
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid transparent; }"
                                        " QLabel:focus { border: 1px dotted %1; }")
                             .arg(colour.name()));
}

bool NumberTaskFrame::eventFilter(QObject *obj, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        const bool press = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        if (auto *label = qobject_cast<QLabel *>(obj);
            press && label && label->parent() == m_codePanel && label != m_codeHint) {
            onCodeLabelClicked(label);
            return true;
        }
        if (press && obj == m_numberEdit) {
            onNumberClicked();
            return true;
        }
    }
    if (e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        if (obj == m_numberEdit) {
            onNumberClicked();
        } else if (obj == m_smsText->viewport()) {
            onSmsTextClicked();
        } else if (obj == m_codePanel || obj == m_codeHint) {
            onCodePanelClicked();
        } else if (auto *label = qobject_cast<QLabel *>(obj);
                   label && label->parent() == m_codePanel) {
            onCodeLabelClicked(label);
            return true;
        }
    }
    return QFrame::eventFilter(obj, e);
}
