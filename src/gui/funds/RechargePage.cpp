#include "RechargePage.h"

#include "core/funds/FundsRules.h"
#include "core/service/ServiceClient.h"
#include "gui/common/MessageBox.h"
#include "gui/common/OwnClipboard.h"
#include "gui/common/UiColours.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

RechargePage::RechargePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rechargePage"));
    setWindowTitle(QStringLiteral("在线充值"));
    setMinimumWidth(500);
    resize(484, 370);
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("在线充值"));
    auto *g = new QVBoxLayout(group);
    m_alipayRadio = new QRadioButton(QStringLiteral("支付宝充值"));
    m_alipayRadio->setObjectName(QStringLiteral("alipayRadio"));
    m_tenpayRadio = new QRadioButton(QStringLiteral("财付通充值"));
    m_tenpayRadio->setObjectName(QStringLiteral("tenpayRadio"));
    auto *radios = new QHBoxLayout;
    radios->addWidget(m_alipayRadio);
    radios->addWidget(m_tenpayRadio);
    radios->addStretch();
    g->addLayout(radios);
    m_orderEdit = new QLineEdit;
    m_orderEdit->setObjectName(QStringLiteral("orderEdit"));
    QFont big = m_orderEdit->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    m_orderEdit->setFont(big);
    m_orderEdit->installEventFilter(this);
    g->addWidget(m_orderEdit);
    m_methodLabel = new QLabel(QStringLiteral("温馨提示："));
    m_methodLabel->setObjectName(QStringLiteral("methodLabel"));
    m_payToLabel = new QLabel(QStringLiteral("登陆你的支付宝直接付款给："));
    m_payToLabel->setObjectName(QStringLiteral("payToLabel"));
    m_accountEdit = new QLineEdit;
    m_accountEdit->setObjectName(QStringLiteral("accountEdit"));
    m_accountEdit->setReadOnly(true);
    // Set off like a note, in the desktop's own note colours.
    m_accountEdit->setStyleSheet(
        QStringLiteral("background: palette(tool-tip-base); color: palette(tool-tip-text);"));
    m_accountEdit->setCursor(Qt::PointingHandCursor);
    m_accountEdit->installEventFilter(this);
    m_rechargeNoteLabel = new QLabel(QStringLiteral("最低充值金额0.1,充值立即到账(请用多少充多少,"
                                                    "用不完的余额没有特殊原因不能退款)"));
    m_rechargeNoteLabel->setObjectName(QStringLiteral("rechargeNoteLabel"));
    m_rechargeNoteLabel->setStyleSheet(UiColours::textStyle(UiColours::alert()));
    m_rechargeNoteLabel->setWordWrap(true);
    m_rechargeButton = new QPushButton(QStringLiteral("充值"));
    m_rechargeButton->setObjectName(QStringLiteral("rechargeButton"));
    m_rechargeButton->setDefault(true);
    for (QWidget *w : std::initializer_list<QWidget *>{m_methodLabel, m_payToLabel, m_accountEdit,
                                                       m_rechargeNoteLabel})
        g->addWidget(w);
    g->addWidget(m_rechargeButton, 0, Qt::AlignLeft);
    outer->addWidget(group);
    outer->addStretch();

    connect(m_alipayRadio, &QRadioButton::clicked, this, &RechargePage::chooseAlipay);
    connect(m_tenpayRadio, &QRadioButton::clicked, this, &RechargePage::chooseTenpay);
    connect(m_rechargeButton, &QPushButton::clicked, this, &RechargePage::recharge);
    connect(m_orderEdit, &QLineEdit::returnPressed, this, &RechargePage::recharge);
}

void RechargePage::fetchPayAccounts()
{
    m_payInfo = serviceClient->fetchPayInfo(funds::siteFlag());
    if (m_payInfo.fetched && !m_alipayRadio->isChecked()) {
        m_alipayRadio->setChecked(true);
        chooseAlipay();
    }
}

void RechargePage::chooseAlipay()
{
    choose(1);
}

void RechargePage::chooseTenpay()
{
    choose(2);
}

void RechargePage::choose(int type)
{
    m_payType = type;
    if (!m_payInfo.fetched)
        fetchPayAccounts();
    // A fetch that worked has chosen Alipay itself; the user's choice stands.
    m_payType = type;
    (type == 1 ? m_alipayRadio : m_tenpayRadio)->setChecked(true);
    if (type == 1) {
        m_accountEdit->setText(m_payInfo.alipayAccount);
        m_orderEdit->setPlaceholderText(
            QStringLiteral("请输入交易号，如:2015052800040011100430018085423"));
        m_methodLabel->setText(QStringLiteral("温馨提示：此处为支付宝充值方式"));
    } else {
        m_accountEdit->setText(m_payInfo.tenpayAccount);
        m_orderEdit->setPlaceholderText(
            QStringLiteral("请输入交易号，如:1214001101201510280143888312"));
        m_methodLabel->setText(
            QStringLiteral("温馨提示：此处为财付通充值方式\n"
                           "   QQ钱包支付，请填写“商家订单”号验证，非“交易单号”"));
    }
    m_orderEdit->setFocus();
    m_orderEdit->selectAll();
}

void RechargePage::copyAccount()
{
    OwnClipboard::put(m_accountEdit->text());
    showTip(QStringLiteral("帐号信息已复制！！"), true, 1000);
}

const QString RechargePage::CreditedBeforeText = QStringLiteral("该订单号已被充值过：");
const QString RechargePage::CreditedAlreadyText =
    QStringLiteral("该订单已充值到账（上次充值的结果未能返回），请查看资金记录：");

void RechargePage::recharge()
{
    if (!funds::orderNumberLongEnough(m_orderEdit->text())) {
        showInformationBox(QStringLiteral("订单号不正确，请重新输入！！"));
        m_orderEdit->setFocus();
        m_orderEdit->selectAll();
        return;
    }
    const QString order = m_orderEdit->text();
    if (!serviceClient->recharge(funds::rechargeParam(order, m_payType))) {
        const QString &err = serviceClient->errorMessage;
        if (funds::outcomeUnknown(err)) {
            // The order may have been credited: the figures are fetched and
            // the user is pointed to the records, as for any money request.
            m_unsettledOrder = order;
            emit accountFiguresStale();
            showInformationBox(funds::UnknownOutcomeText);
            return;
        }
        // The retry of an order whose reply was lost finds it credited: the
        // first try went through.
        if (order == m_unsettledOrder && err.startsWith(CreditedBeforeText)) {
            m_unsettledOrder.clear();
            emit accountFiguresStale();
            showInformationBox(CreditedAlreadyText + err.mid(CreditedBeforeText.size()));
            return;
        }
        showInformationBox(err);
        return;
    }
    if (order == m_unsettledOrder)
        m_unsettledOrder.clear();
    showTip(QStringLiteral("充值成功！\n充值金额：") + serviceClient->errorMessage +
                QStringLiteral("元"),
            true, 1000);
    funds::copyAccountFigures(serviceClient->fetchUserInfo(), currentUser);
    emit accountFiguresChanged();
}

bool RechargePage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_orderEdit && event->type() == QEvent::KeyPress) {
        // Typed characters are filtered; keys without text (arrows, Delete),
        // pasted text and the editing shortcuts (select all, cut, undo) are
        // not.
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        if (!text.isEmpty() && !funds::orderKeyAccepted(text.at(0)))
            return true;
    }
    if (watched == m_accountEdit && event->type() == QEvent::MouseButtonRelease)
        copyAccount();
    return QWidget::eventFilter(watched, event);
}
