#pragma once

#include "core/service/ServiceRecords.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "在线充值": shows where to pay (Alipay or Tenpay), copies that account, and
// credits a paid order by its number.
class RechargePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 4;
    explicit RechargePage(QWidget *parent = nullptr);

    // Fetches the receiving accounts; on success the Alipay option is chosen.
    void fetchPayAccounts();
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
    // currentUser holds new account figures.
    void accountFiguresChanged();
    // A recharge got no usable reply: the order may have been credited.
    void accountFiguresStale();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(int type);

    QRadioButton *m_alipayRadio = nullptr;
    QRadioButton *m_tenpayRadio = nullptr;
    QLineEdit *m_orderEdit = nullptr;
    QLabel *m_methodLabel = nullptr;
    QLabel *m_payToLabel = nullptr;
    QLineEdit *m_accountEdit = nullptr;
    QLabel *m_rechargeNoteLabel = nullptr;
    QPushButton *m_rechargeButton = nullptr;

    PayInfo m_payInfo;
    int m_payType = 0;
    // The order whose last try got no reply; its outcome is not known yet.
    QString m_unsettledOrder;
};
