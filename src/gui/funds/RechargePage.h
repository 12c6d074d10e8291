#pragma once

#include "core/service/ServiceRecords.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "在线充值": shows where to pay (Alipay or Tenpay), copies that account, and
// credits a paid order by its number.
class TFmPay : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 4;
    explicit TFmPay(QWidget *parent = nullptr);

    // Fetches the receiving accounts; on success the Alipay option is chosen.
    void GetPayInfos();
    // The chosen option: 1 Alipay, 2 Tenpay, 0 none yet.
    int payType() const { return m_payType; }

    // How the service's answer for an order credited before begins.
    static const QString CreditedBeforeText;
    // Said instead when that answer comes for an order whose earlier try
    // got no reply: the earlier try went through.
    static const QString CreditedAlreadyText;

public slots:
    void chooseAlipay();
    void chooseTenpay();
    // Puts the receiving account on the clipboard.
    void copyAccount();
    // "充值".
    void recharge();

signals:
    // UserInfo holds new account figures.
    void accountFiguresChanged();
    // A recharge got no usable reply: the order may have been credited.
    void accountFiguresStale();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(int type);

    QRadioButton *alipayRadio = nullptr;   // "RzRadioButton1"
    QRadioButton *tenpayRadio = nullptr;   // "RzRadioButton2"
    QLineEdit *orderEdit = nullptr;        // "RzEdit1"
    QLabel *tip1 = nullptr;                // "lbTip1"
    QLabel *tip2 = nullptr;                // "lbTip2"
    QLineEdit *accountEdit = nullptr;      // "edtPayCont"
    QLabel *tip3 = nullptr;                // "lbTip3"
    QPushButton *rechargeButton = nullptr; // "RzButton1"

    tPayInfo payInfo;
    int m_payType = 0;
    // The order whose last try got no reply; its outcome is not known yet.
    QString m_unsettledOrder;
};
