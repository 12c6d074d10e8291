#include "RechargePage.h"

#include "gui/common/MessageBox.h"
#include "gui/common/OwnClipboard.h"
#include "gui/common/UiColours.h"
#include "core/funds/FundsRules.h"
#include "core/service/ServiceClient.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TFmPay::TFmPay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FmPay"));
    setWindowTitle(QStringLiteral("在线充值"));
    setMinimumWidth(500);
    resize(484, 370);
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("在线充值"));
    auto *g = new QVBoxLayout(group);
    alipayRadio = new QRadioButton(QStringLiteral("支付宝充值"));
    alipayRadio->setObjectName(QStringLiteral("RzRadioButton1"));
    tenpayRadio = new QRadioButton(QStringLiteral("财付通充值"));
    tenpayRadio->setObjectName(QStringLiteral("RzRadioButton2"));
    auto *radios = new QHBoxLayout;
    radios->addWidget(alipayRadio);
    radios->addWidget(tenpayRadio);
    radios->addStretch();
    g->addLayout(radios);
    orderEdit = new QLineEdit;
    orderEdit->setObjectName(QStringLiteral("RzEdit1"));
    QFont big = orderEdit->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    orderEdit->setFont(big);
    orderEdit->installEventFilter(this);
    g->addWidget(orderEdit);
    tip1 = new QLabel(QStringLiteral("温馨提示："));
    tip1->setObjectName(QStringLiteral("lbTip1"));
    tip2 = new QLabel(QStringLiteral("登陆你的支付宝直接付款给："));
    tip2->setObjectName(QStringLiteral("lbTip2"));
    accountEdit = new QLineEdit;
    accountEdit->setObjectName(QStringLiteral("edtPayCont"));
    accountEdit->setReadOnly(true);
    // Set off like a note, in the desktop's own note colours.
    accountEdit->setStyleSheet(
        QStringLiteral("background: palette(tool-tip-base); color: palette(tool-tip-text);"));
    accountEdit->setCursor(Qt::PointingHandCursor);
    accountEdit->installEventFilter(this);
    tip3 = new QLabel(QStringLiteral("最低充值金额0.1,充值立即到账(请用多少充多少,"
                                     "用不完的余额没有特殊原因不能退款)"));
    tip3->setObjectName(QStringLiteral("lbTip3"));
    tip3->setStyleSheet(UiColours::textStyle(UiColours::alert()));
    tip3->setWordWrap(true);
    rechargeButton = new QPushButton(QStringLiteral("充值"));
    rechargeButton->setObjectName(QStringLiteral("RzButton1"));
    rechargeButton->setDefault(true);
    for (QWidget *w : std::initializer_list<QWidget *>{tip1, tip2, accountEdit, tip3})
        g->addWidget(w);
    g->addWidget(rechargeButton, 0, Qt::AlignLeft);
    outer->addWidget(group);
    outer->addStretch();

    connect(alipayRadio, &QRadioButton::clicked, this, &TFmPay::chooseAlipay);
    connect(tenpayRadio, &QRadioButton::clicked, this, &TFmPay::chooseTenpay);
    connect(rechargeButton, &QPushButton::clicked, this, &TFmPay::recharge);
    connect(orderEdit, &QLineEdit::returnPressed, this, &TFmPay::recharge);
}

void TFmPay::GetPayInfos()
{
    payInfo = CodeClient->GetPays(funds::siteFlag());
    if (payInfo.isGet && !alipayRadio->isChecked()) {
        alipayRadio->setChecked(true);
        chooseAlipay();
    }
}

void TFmPay::chooseAlipay()
{
    choose(1);
}

void TFmPay::chooseTenpay()
{
    choose(2);
}

void TFmPay::choose(int type)
{
    m_payType = type;
    if (!payInfo.isGet)
        GetPayInfos();
    // A fetch that worked has chosen Alipay itself; the user's choice stands.
    m_payType = type;
    (type == 1 ? alipayRadio : tenpayRadio)->setChecked(true);
    if (type == 1) {
        accountEdit->setText(payInfo.PayAli);
        orderEdit->setPlaceholderText(
            QStringLiteral("请输入交易号，如:2015052800040011100430018085423"));
        tip1->setText(QStringLiteral("温馨提示：此处为支付宝充值方式"));
    } else {
        accountEdit->setText(payInfo.PayQQ);
        orderEdit->setPlaceholderText(
            QStringLiteral("请输入交易号，如:1214001101201510280143888312"));
        tip1->setText(QStringLiteral("温馨提示：此处为财付通充值方式\n"
                                     "   QQ钱包支付，请填写“商家订单”号验证，非“交易单号”"));
    }
    orderEdit->setFocus();
    orderEdit->selectAll();
}

void TFmPay::copyAccount()
{
    OwnClipboard::put(accountEdit->text());
    ShowTip(QStringLiteral("帐号信息已复制！！"), true, 1000);
}

const QString TFmPay::CreditedBeforeText = QStringLiteral("该订单号已被充值过：");
const QString TFmPay::CreditedAlreadyText =
    QStringLiteral("该订单已充值到账（上次充值的结果未能返回），请查看资金记录：");

void TFmPay::recharge()
{
    if (!funds::orderNumberLongEnough(orderEdit->text())) {
        AppMessageBox(QStringLiteral("订单号不正确，请重新输入！！"));
        orderEdit->setFocus();
        orderEdit->selectAll();
        return;
    }
    const QString order = orderEdit->text();
    if (!CodeClient->OnLinePay(funds::rechargeParam(order, m_payType))) {
        const QString &err = CodeClient->CodeErrMsg;
        if (funds::outcomeUnknown(err)) {
            // The order may have been credited: the figures are fetched and
            // the user is pointed to the records, as for any money request.
            m_unsettledOrder = order;
            emit accountFiguresStale();
            AppMessageBox(funds::UnknownOutcomeText);
            return;
        }
        // The retry of an order whose reply was lost finds it credited: the
        // first try went through.
        if (order == m_unsettledOrder && err.startsWith(CreditedBeforeText)) {
            m_unsettledOrder.clear();
            emit accountFiguresStale();
            AppMessageBox(CreditedAlreadyText + err.mid(CreditedBeforeText.size()));
            return;
        }
        AppMessageBox(err);
        return;
    }
    if (order == m_unsettledOrder)
        m_unsettledOrder.clear();
    ShowTip(QStringLiteral("充值成功！\n充值金额：") + CodeClient->CodeErrMsg +
                QStringLiteral("元"),
            true, 1000);
    funds::copyAccountFigures(CodeClient->GetUserInfos(), UserInfo);
    emit accountFiguresChanged();
}

bool TFmPay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == orderEdit && event->type() == QEvent::KeyPress) {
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
    if (watched == accountEdit && event->type() == QEvent::MouseButtonRelease)
        copyAccount();
    return QWidget::eventFilter(watched, event);
}
