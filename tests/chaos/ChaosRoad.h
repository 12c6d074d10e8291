#pragma once

#include "ServiceBooks.h"
#include "SimServer.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QDialog;
class QWidget;
class MainWindow;
class GetCodePage;
class NumberTaskFrame;
enum class PageKind;

// A seeded walk of random user actions through the real main window, its
// pages and task frames, against the in-process stand-in while it injects
// faults and latency. After every step it checks what must always hold: the
// service's books balance, nothing that moves money or numbers reached the
// service twice for one click, what was sent is what the user typed and
// saw, after a refresh the pages show what the service holds, and nothing of
// an account that logged out stays on screen. The seed gives the same
// actions and faults again (the timing of the tasks' polls may differ).
class ChaosRoad {
public:
    // `keepGoing`: a broken rule is printed and the walk goes on (to see
    // more than the first fault in one walk); run() still fails at its end.
    ChaosRoad(quint32 seed, int steps, bool keepGoing = false);
    ~ChaosRoad();
    ChaosRoad(const ChaosRoad &) = delete;
    ChaosRoad &operator=(const ChaosRoad &) = delete;

    // Walks the road; false at the first broken rule, which failure() tells
    // with the seed, the step and the steps before it.
    bool run();
    QString failure() const { return m_failure; }

    struct Account {
        const char *name, *password, *safePassword;
        const char *contactPrefix; // this account's QQ and phone numbers start so
        const char *alipay;        // where its withdrawals go
    };

private:
    // What the user typed into a field of a request that moves money or
    // numbers: if the request went out, its member carries exactly `value`;
    // when `mayGo` is false (out of range, empty) nothing may go at all.
    struct Typed {
        QString method, member, value;
        bool mayGo = true;
        bool amount = false; // compared as an amount ("1.5" is "1.50")
    };

    // Start-up, login, logout.
    bool startService();
    // Host `i` of the service (0 "127.0.0.1", 1 "localhost") starts on its
    // port; it shares the sessions of `sessionsOf` (none: a fresh store, as
    // a restarted service has).
    bool startHost(int i, const sim::SimServer *sessionsOf);
    void stopHost(int i);
    QString hostName(int i) const;
    int hostInUse() const; // -1 when the client uses neither
    // What reached the service on either host since the last clear.
    QList<sim::LoggedRequest> requests() const;
    void clearRequests();
    const QString &passwordOf(const Account &who) const;
    bool startClient();
    void endClient();
    bool logIn(const Account &who);
    const Account &otherAccount() const;

    // Helpers that act as the user does.
    QWidget *openPage(PageKind kind, const char *navItem);
    GetCodePage *codePage();
    // The task frames on the get-code page (with a code, with a send row).
    QList<NumberTaskFrame *> framesShown(bool withCode, bool sending) const;
    NumberTaskFrame *randomFrame(bool withCode = false, bool sending = false);
    void typeInto(QWidget *field, const QString &text);
    static QString shownText(QWidget *field);
    int pick(int n) { return n > 0 ? int(m_rng.bounded(n)) : 0; }
    bool chance(int percent) { return int(m_rng.bounded(100)) < percent; }
    template <class T> const T &oneOf(const QList<T> &list) { return list.at(pick(list.size())); }
    void settle(int ms = 120);
    void note(const QString &what) { m_did << what; }

    // Fills in the amount and safe password of a transfer or withdrawal
    // dialog and submits it (Cancel when it stays open).
    struct AmountDialog {
        const char *method, *member, *safePwdField;
        int minimum;
    };
    void submitAmountDialog(QDialog *d, const AmountDialog &kind, const QString &amount,
                            const QString &pwd);

    // The actions; each is one click (or one dialog filled in and submitted).
    void rent();
    void poll();
    void copyCode();
    void release();
    void blacklist();
    void sendSms();
    void transfer();
    void withdraw();
    void convert();
    void recharge();
    void changeInfo();
    void collect();
    void applyProject();
    void browseRecords();
    void switchAccount();
    void restart();
    void switchHost();
    void restartService();
    void timePasses();
    void refreshFigures();
    // Shows "个人信息", which fetches the account.
    void showAccountFigures();

    // Faults of the stand-in for the coming step; what was set goes to `said`.
    void injectFaults(QStringList *said);
    void endStep();

    // The rules; each returns what broke (empty when it held).
    QStringList checkRequests() const;
    QStringList checkFigures();
    QStringList checkNothingOfOtherAccount(const Account &gone);
    QStringList checkProjectChoice();
    QString fail(const QString &why);

    quint32 m_seed;
    int m_steps;
    bool m_keepGoing;
    int m_brokenSteps = 0;
    QString m_firstFailure;
    QSet<QString> m_told; // broken rules printed so far (keepGoing)
    QRandomGenerator m_rng;
    // One service under two host names, one state file; the ledger reads
    // that state for the rules and never listens.
    QTemporaryDir m_dataDir;
    std::unique_ptr<sim::SimServer> m_ledger;
    std::unique_ptr<sim::SimServer> m_hosts[2];
    quint16 m_ports[2] = {0, 0};
    // What reached hosts that were stopped during the step.
    QList<sim::LoggedRequest> m_pastRequests;
    // Login passwords as the service holds them (the road changes them).
    QHash<const Account *, QString> m_passwords;
    std::unique_ptr<ServiceBooks> m_books;
    QTemporaryDir m_appDir;
    std::unique_ptr<MainWindow> m_main;
    const Account *m_who = nullptr;
    qint64 m_clockMs = 0;
    int m_step = 0;

    // This step: what it did, what the user typed, which rules it asks for.
    QStringList m_did;
    QList<Typed> m_typed;
    QStringList m_broken;
    // The step fetched the account figures (user page, login), or showed
    // the get-code page: what they show is held against the service.
    bool m_checkFigures = false;
    bool m_checkProjects = false;
    QString m_faultMethod;      // the method the stand-in fails this step
    bool m_hostTrouble = false; // a host stopped or the service restarted this step
    // The account that logged out last, while another one is logged in.
    const Account *m_gone = nullptr;
    QMetaObject::Connection m_cancelOnWait;

    QStringList m_trail;           // the steps so far, for the report
    QHash<QString, int> m_reached; // requests that reached the service, by method
    QString m_failure;
};
