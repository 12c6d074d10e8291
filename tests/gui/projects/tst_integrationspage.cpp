#include "Contrast.h"
#include "ProjectsFixture.h"
#include "gui/common/UiColours.h"
#include "gui/projects/IntegrationsPage.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

using namespace projtest;
using Kind = IntegrationList::Kind;

Q_DECLARE_METATYPE(sim::Fault::Body)

// The dedicated-integrations page against the stand-in, as the demo account
// (which created integration 3 on 美团外卖 and joined the merchant's 1 on
// 淘宝网).
class TestIntegrationsPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstLoad();
    void tabsLoadTheirLists_data();
    void tabsLoadTheirLists();
    void paging();
    void menuItems_data();
    void menuItems();
    void newIntegrationOpensTheForm();
    void rowActions_data();
    void rowActions();
    void editing_data();
    void editing();
    void creating_data();
    void creating();
    void projectIdZero();
    void projectIdCorrectionStaysSelected();
    void badListReplies_data();
    void badListReplies();
    void rowWithoutIdSendsNothing_data();
    void rowWithoutIdSendsNothing();
    void listsReadableOnDarkDesktop_data();
    void listsReadableOnDarkDesktop();

private:
    IntegrationsPage *openPage();
    IntegrationList *list(Kind k) const { return page->listOf(k); }
    QTreeWidget *viewOf(Kind k) const
    {
        return list(k)->findChild<QTreeWidget *>("integrationTree");
    }
    QLabel *countOf(Kind k) const { return list(k)->findChild<QLabel *>("pageCountLabel"); }
    QAction *action(Kind k, const char *name) const
    {
        return list(k)->findChild<QAction *>(QLatin1String(name));
    }
    // Focuses the row of a project in a list (nothing when pid is empty) and
    // opens its popup menu.
    void focusRow(Kind k, const QString &pid);
    QTabWidget *tabs() const { return page->findChild<QTabWidget *>("tabs"); }
    void showTab(int index) { tabs()->setCurrentIndex(index); }
    Kind kindOfTab(int index) const
    {
        return index == 0 ? Kind::MyCreated : index == 2 ? Kind::MyJoined : Kind::Public;
    }
    int tabOf(Kind k) const { return k == Kind::MyCreated ? 0 : k == Kind::MyJoined ? 2 : 3; }

    SessionFixture fx;
    QPointer<IntegrationsPage> page;
};

void TestIntegrationsPage::initTestCase()
{
    MessageBoxHook::setAutoAnswer(1);
}

void TestIntegrationsPage::init()
{
    QVERIFY(fx.start());
    QVERIFY(fx.logIn());
}

void TestIntegrationsPage::cleanup()
{
    delete page;
    fx.stop();
    QApplication::setPalette(QPalette());
}

IntegrationsPage *TestIntegrationsPage::openPage()
{
    page = new IntegrationsPage;
    page->show();
    page->firstLoad();
    MessageBoxHook::clearSeen();
    return page;
}

void TestIntegrationsPage::focusRow(Kind k, const QString &pid)
{
    if (tabs()->currentIndex() != tabOf(k))
        showTab(tabOf(k));
    QTreeWidget *view = viewOf(k);
    view->clearSelection();
    view->setCurrentItem(nullptr);
    if (!pid.isEmpty()) {
        QTreeWidgetItem *row = rowWithCaption(view, pid);
        QVERIFY2(row, qPrintable("no row for project " + pid));
        view->setCurrentItem(row);
    }
    emit list(k)->findChild<QMenu *>("contextMenu")->aboutToShow();
}

void TestIntegrationsPage::firstLoad()
{
    QVERIFY(openPage());
    QCOMPARE(page->windowTitle(), QStringLiteral("专属对接"));
    QStringList captions;
    for (int i = 0; i < tabs()->count(); ++i)
        captions << tabs()->tabText(i);
    QCOMPARE(captions, QStringList({"我创建的对接", "创建新的对接", "我接入的对接", "公开的对接"}));
    // Only the list in view was asked for.
    const auto sent = bodiesFor(*fx.server, "GetAdjPros");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0], QJsonObject({{"Pno", "1"},
                                   {"size", "20"},
                                   {"itype", ""},
                                   {"Time", ""},
                                   {"endtime", ""},
                                   {"keywords", ""}}));
    QVERIFY(fx.server->requestsFor("GetMyAdj").isEmpty());
    QCOMPARE(rowsOf(viewOf(Kind::MyCreated)),
             QStringList{"1003|美团外卖|1.00|0.50|U6D3M8|K2D7M5|是|否"});
    QCOMPARE(countOf(Kind::MyCreated)->text(), QStringLiteral("页数：1/1"));
}

void TestIntegrationsPage::tabsLoadTheirLists_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("itype");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("my created") << 0 << "GetAdjPros"
                                << "" << QStringList{"项目ID",     "项目名称",    "用户价格",
                                                     "卡商提成",   "用户对接KEY", "卡商对接KEY",
                                                     "对用户公开", "对卡商公开"}
                                << QStringList{"1003|美团外卖|1.00|0.50|U6D3M8|K2D7M5|是|否"};
    QTest::newRow("my joined") << 2 << "GetMyAdj"
                               << "0"
                               << QStringList{"项目ID", "项目名称", "创建用户", "用户扣除金额"}
                               << QStringList{"1001|淘宝网|kashang|1.30"};
    // Keys are not shown to others; rows in the order of their project ID.
    QTest::newRow("public") << 3 << "GetAdjPros"
                            << "0"
                            << QStringList{"项目ID", "项目名称", "创建用户", "用户价格", "说明", ""}
                            << QStringList{"1001|淘宝网|kashang|1.30|淘宝专属通道，号码稳定|已加入",
                                           "1003|美团外卖|demo|1.00|美团外卖专属对接|未加入"};
}

void TestIntegrationsPage::tabsLoadTheirLists()
{
    QFETCH(int, tab);
    QFETCH(QString, method);
    QFETCH(QString, itype);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, rows);
    QVERIFY(openPage());
    showTab(1);
    fx.server->clearRequests();
    showTab(tab);
    showTab(1);
    showTab(tab);
    // Each showing of the tab loads page 1 again.
    const auto sent = bodiesFor(*fx.server, method);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[1].value("itype").toString(), itype);
    QCOMPARE(sent[1].value("Pno").toString(), QStringLiteral("1"));
    QCOMPARE(fx.server->requests().size(), 2);
    const Kind k = kindOfTab(tab);
    QCOMPARE(headersOf(viewOf(k)), headers);
    QCOMPARE(rowsOf(viewOf(k)), rows);
    // Joined rows are blue.
    for (int i = 0; i < viewOf(k)->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = viewOf(k)->topLevelItem(i);
        const bool joined = row->text(row->columnCount() - 1) == QStringLiteral("已加入");
        QCOMPARE(row->foreground(0).color() == UiColours::link(), joined);
    }
}

void TestIntegrationsPage::paging()
{
    // 41 integrations of the demo account: 20, 20 and 1.
    for (int pid = 1; pid <= 40; ++pid)
        QVERIFY(fx.server->db().exec(
            "INSERT INTO adj (pid, creator, kprice, ukey, kkey, upub, kpub, info, at)"
            " VALUES (1004, 'demo@1', 0.1, ?, ?, 0, 0, '', 0)",
            {QStringLiteral("UK%1").arg(pid), QStringLiteral("KK%1").arg(pid)}));
    QVERIFY(openPage());
    IntegrationList *mine = list(Kind::MyCreated);
    auto link = [mine](const char *name) {
        return mine->findChild<QPushButton *>(QLatin1String(name));
    };
    QCOMPARE(viewOf(Kind::MyCreated)->topLevelItemCount(), 20);
    QCOMPARE(mine->pageTotal, 3);
    QVERIFY(!link("firstPageButton")->isEnabled() && !link("previousPageButton")->isEnabled());
    QTest::mouseClick(link("nextPageButton"), Qt::LeftButton);
    QCOMPARE(mine->currentPage, 2);
    QCOMPARE(viewOf(Kind::MyCreated)->topLevelItemCount(), 20);
    QTest::mouseClick(link("lastPageButton"), Qt::LeftButton);
    QCOMPARE(mine->currentPage, 3);
    QCOMPARE(viewOf(Kind::MyCreated)->topLevelItemCount(), 1);
    QCOMPARE(countOf(Kind::MyCreated)->text(), QStringLiteral("页数：3/3"));
    QVERIFY(!link("nextPageButton")->isEnabled() && !link("lastPageButton")->isEnabled());
    QVERIFY(link("firstPageButton")->isEnabled() && link("previousPageButton")->isEnabled());
    QTest::mouseClick(link("previousPageButton"), Qt::LeftButton);
    QCOMPARE(mine->currentPage, 2);
    QTest::mouseClick(link("firstPageButton"), Qt::LeftButton);
    QCOMPARE(mine->currentPage, 1);
    QCOMPARE(bodiesFor(*fx.server, "GetAdjPros").last().value("Pno").toString(),
             QStringLiteral("1"));
}

void TestIntegrationsPage::menuItems_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pid");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("created, no row") << 1 << "" << QStringList{"addAction"};
    QTest::newRow("created, a row")
        << 1 << "1003" << QStringList{"addAction", "deleteAction", "editAction"};
    QTest::newRow("joined, no row") << 2 << "" << QStringList{"addAction"};
    QTest::newRow("joined, a row") << 2 << "1001" << QStringList{"addAction", "leaveAction"};
    QTest::newRow("public, no row") << 3 << "" << QStringList{"addAction"};
    QTest::newRow("public, joined row") << 3 << "1001" << QStringList{"addAction", "leaveAction"};
    QTest::newRow("public, row not joined")
        << 3 << "1003" << QStringList{"addAction", "joinAction"};
}

void TestIntegrationsPage::menuItems()
{
    QFETCH(int, kind);
    QFETCH(QString, pid);
    QFETCH(QStringList, enabled);
    QVERIFY(openPage());
    focusRow(Kind(kind), pid);
    QStringList got;
    for (const char *name :
         {"addAction", "deleteAction", "editAction", "joinAction", "leaveAction"})
        if (action(Kind(kind), name)->isEnabled())
            got << QLatin1String(name);
    QCOMPARE(got, enabled);
}

void TestIntegrationsPage::newIntegrationOpensTheForm()
{
    QVERIFY(openPage());
    focusRow(Kind::Public, QString());
    action(Kind::Public, "addAction")->trigger();
    QCOMPARE(tabs()->currentIndex(), int(IntegrationsPage::TabCreateNew));
}

void TestIntegrationsPage::rowActions_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pid");
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("rowsAfter");
    const QString busy = QStringLiteral("网络连接超时或服务器忙，请重新再试！");
    QTest::newRow("delete own") << 1 << "1003" << QByteArray("deleteAction") << "DelAdjRecord" << 0
                                << "删除对接成功！" << QStringList{};
    QTest::newRow("delete, service fails")
        << 1 << "1003" << QByteArray("deleteAction") << "DelAdjRecord" << 500 << busy
        << QStringList{"1003|美团外卖|1.00|0.50|U6D3M8|K2D7M5|是|否"};
    QTest::newRow("leave a joined one") << 2 << "1001" << QByteArray("leaveAction") << "DelMyAdj"
                                        << 0 << "退出对接成功！" << QStringList{};
    QTest::newRow("leave from the public list")
        << 3 << "1001" << QByteArray("leaveAction") << "DelMyAdj" << 0 << "退出对接成功！"
        << QStringList{"1001|淘宝网|kashang|1.30|淘宝专属通道，号码稳定|未加入",
                       "1003|美团外卖|demo|1.00|美团外卖专属对接|未加入"};
    QTest::newRow("join one's own")
        << 3 << "1003" << QByteArray("joinAction") << "AddPubAdj" << 0 << "不能加入自己创建的链接！"
        << QStringList{"1001|淘宝网|kashang|1.30|淘宝专属通道，号码稳定|已加入",
                       "1003|美团外卖|demo|1.00|美团外卖专属对接|未加入"};
}

void TestIntegrationsPage::rowActions()
{
    QFETCH(int, kind);
    QFETCH(QString, pid);
    QFETCH(QByteArray, item);
    QFETCH(QString, method);
    QFETCH(int, httpStatus);
    QFETCH(QString, message);
    QFETCH(QStringList, rowsAfter);
    QVERIFY(openPage());
    focusRow(Kind(kind), pid);
    const qint64 adjId = viewOf(Kind(kind))->currentItem()->data(0, Qt::UserRole).toLongLong();
    QVERIFY(adjId > 0);
    QVERIFY(action(Kind(kind), item.constData())->isEnabled());
    if (httpStatus) {
        sim::Fault fault;
        fault.status = httpStatus;
        fx.server->setFault(method, fault);
    }
    MessageBoxHook::clearSeen();
    fx.server->clearRequests();
    action(Kind(kind), item.constData())->trigger();
    const auto sent = bodiesFor(*fx.server, method);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0], QJsonObject({{"selid", QString::number(adjId)}}));
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|" + message});
    // Success reloads page 1 of the list's own kind; failure leaves it.
    const bool ok = message.endsWith(QStringLiteral("成功！"));
    QCOMPARE(fx.server->requests().size(), ok ? 2 : 1);
    QCOMPARE(rowsOf(viewOf(Kind(kind))), rowsAfter);
}

void TestIntegrationsPage::editing_data()
{
    QTest::addColumn<QString>("ukey");
    QTest::addColumn<QString>("kkey");
    QTest::addColumn<int>("userPublic");
    QTest::addColumn<QString>("button"); // submitButton, closeButton
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("rowAfter");
    const QString before = QStringLiteral("1003|美团外卖|1.00|0.50|U6D3M8|K2D7M5|是|否");
    QTest::newRow("submitted") << "NEWU01"
                               << "NEWK01" << 0 << "submitButton"
                               << "更新数据成功！"
                               << "1003|美团外卖|1.00|0.50|NEWU01|NEWK01|否|否";
    QTest::newRow("user key taken") << "U8K2M4"
                                    << "NEWK01" << 1 << "submitButton"
                                    << "用户对接KEY已被占用" << before;
    QTest::newRow("merchant key taken") << "NEWU01"
                                        << "K9P3Q7" << 1 << "submitButton"
                                        << "卡商对接KEY已被占用" << before;
    QTest::newRow("closed without submitting") << "NEWU01"
                                               << "NEWK01" << 0 << "closeButton"
                                               << "" << before;
}

void TestIntegrationsPage::editing()
{
    QFETCH(QString, ukey);
    QFETCH(QString, kkey);
    QFETCH(int, userPublic);
    QFETCH(QString, button);
    QFETCH(QString, message);
    QFETCH(QString, rowAfter);
    QVERIFY(openPage());
    focusRow(Kind::MyCreated, "1003");
    QStringList filledWith;
    onModal<EditIntegrationDialog>([&](EditIntegrationDialog *d) {
        auto *user = d->findChild<QLineEdit *>("userKeyEdit");
        auto *merchant = d->findChild<QLineEdit *>("merchantKeyEdit");
        auto *userPub = d->findChild<QComboBox *>("userPublicCombo");
        auto *merchantPub = d->findChild<QComboBox *>("merchantPublicCombo");
        filledWith << user->text() << merchant->text() << userPub->currentText()
                   << merchantPub->currentText();
        user->setText(ukey);
        merchant->setText(kkey);
        userPub->setCurrentIndex(userPublic);
        QTest::mouseClick(d->findChild<QPushButton *>(button), Qt::LeftButton);
    });
    fx.server->clearRequests();
    action(Kind::MyCreated, "editAction")->trigger();
    // The dialog showed the row, with 是/否 on the matching rows.
    QCOMPARE(filledWith, QStringList({"U6D3M8", "K2D7M5", "是", "否"}));
    const auto sent = bodiesFor(*fx.server, "EditAdjPro");
    if (button == "closeButton") {
        QVERIFY(sent.isEmpty());
        QVERIFY(MessageBoxHook::seen().isEmpty());
    } else {
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0], QJsonObject({{"aid", "3"},
                                       {"ukey", ukey},
                                       {"kkey", kkey},
                                       {"upub", QString::number(userPublic)},
                                       {"kpub", "0"}}));
        QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|" + message});
    }
    QCOMPARE(rowsOf(viewOf(Kind::MyCreated)), QStringList{rowAfter});
}

void TestIntegrationsPage::creating_data()
{
    QTest::addColumn<int>("pid");
    QTest::addColumn<double>("share");
    QTest::addColumn<int>("up");
    QTest::addColumn<int>("kp");
    QTest::addColumn<QString>("kprSent");
    QTest::addColumn<QString>("message");
    QTest::newRow("created") << 1004 << 0.5 << 1 << 0 << "0.5"
                             << "添加项目成功！";
    // Outside the range the share is refused, never sent as another one
    // (-1: the field left empty).
    const QString range = QStringLiteral("卡商获取金额必须在0.1到99.9之间！");
    QTest::newRow("share above the range") << 1004 << 150.0 << 0 << 1 << "" << range;
    QTest::newRow("share 999") << 1004 << 999.0 << 0 << 1 << "" << range;
    QTest::newRow("share left empty") << 1004 << -1.0 << 0 << 1 << "" << range;
    QTest::newRow("share 99.9") << 1004 << 99.9 << 0 << 1 << "99.9"
                                << "添加项目成功！";
    QTest::newRow("-1 no such project") << 9999 << 0.5 << 0 << 0 << "0.5"
                                        << "项目ID不存在！";
    QTest::newRow("-1 stopped project") << 1007 << 0.5 << 0 << 0 << "0.5"
                                        << "项目ID不存在！";
    QTest::newRow("-2 one per project") << 1003 << 0.5 << 0 << 0 << "0.5"
                                        << "申请失败！";
}

void TestIntegrationsPage::creating()
{
    QFETCH(int, pid);
    QFETCH(double, share);
    QFETCH(int, up);
    QFETCH(int, kp);
    QFETCH(QString, kprSent);
    QFETCH(QString, message);
    QVERIFY(openPage());
    showTab(IntegrationsPage::TabCreateNew);
    auto *id = page->findChild<QSpinBox *>("projectIdSpinBox");
    auto *memo = page->findChild<QPlainTextEdit *>("descriptionEdit");
    QCOMPARE(id->value(), 1);
    id->setValue(pid);
    page->findChild<QDoubleSpinBox *>("shareSpinBox")->setValue(share);
    page->findChild<QComboBox *>("userPublicCombo")->setCurrentIndex(up);
    page->findChild<QComboBox *>("merchantPublicCombo")->setCurrentIndex(kp);
    memo->setPlainText(QStringLiteral("小红书专属"));
    QTest::mouseClick(page->findChild<QPushButton *>("createButton"), Qt::LeftButton);

    const auto sent = bodiesFor(*fx.server, "Add_AdjPro");
    if (kprSent.isEmpty()) {
        QCOMPARE(sent.size(), 0);
        QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|" + message});
        QCOMPARE(id->value(), pid);
        return;
    }
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0], QJsonObject({{"UID", ""},
                                   {"pid", QString::number(pid)},
                                   {"kpr", kprSent},
                                   {"up", QString::number(up)},
                                   {"kp", QString::number(kp)},
                                   {"ti", "小红书专属"}}));
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|" + message});
    const bool ok = message == QStringLiteral("添加项目成功！");
    // Success empties the form (the ID shows 0); a refusal keeps what was typed.
    QCOMPARE(id->value(), ok ? 0 : pid);
    QCOMPARE(memo->toPlainText(), ok ? QString() : QStringLiteral("小红书专属"));
    if (ok) {
        showTab(IntegrationsPage::TabMyCreated);
        QCOMPARE(viewOf(Kind::MyCreated)->topLevelItemCount(), 2);
    }
}

void TestIntegrationsPage::projectIdZero()
{
    QVERIFY(openPage());
    showTab(IntegrationsPage::TabCreateNew);
    auto *id = page->findChild<QSpinBox *>("projectIdSpinBox");
    id->setValue(0);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(id, &out);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|项目id不能为空或0！"});
    QCOMPARE(id->value(), 1);
    // A valid ID is left without a word.
    MessageBoxHook::clearSeen();
    QApplication::sendEvent(id, &out);
    QVERIFY(MessageBoxHook::seen().isEmpty());
    // A cleared ID is no ID: said so, never the earlier one put back quietly.
    id->setValue(1003);
    id->setFocus();
    id->selectAll();
    QTest::keyClick(id, Qt::Key_Backspace);
    QApplication::sendEvent(id, &out);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|项目id不能为空或0！"});
    QCOMPARE(id->value(), 1);
}

// Left by Tab with 0, the ID is corrected and the user is put back in it
// with the corrected text selected, ready to be typed over.
void TestIntegrationsPage::projectIdCorrectionStaysSelected()
{
    QVERIFY(openPage());
    showTab(IntegrationsPage::TabCreateNew);
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page));
    auto *id = page->findChild<QSpinBox *>("projectIdSpinBox");
    id->setFocus(Qt::TabFocusReason);
    id->setValue(0);
    QTest::keyClick(id, Qt::Key_Tab);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|项目id不能为空或0！"});
    QTRY_COMPARE(QApplication::focusWidget(), id);
    QTRY_COMPARE(id->findChild<QLineEdit *>()->selectedText(), QStringLiteral("1"));
    QCOMPARE(id->value(), 1);
}

void TestIntegrationsPage::badListReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<sim::Fault::Body>("body");
    QTest::newRow("HTTP 500") << 500 << sim::Fault::Body::Normal;
    QTest::newRow("not JSON") << 0 << sim::Fault::Body::NonJson;
    QTest::newRow("empty") << 0 << sim::Fault::Body::Empty;
}

void TestIntegrationsPage::badListReplies()
{
    QFETCH(int, status);
    QFETCH(sim::Fault::Body, body);
    QVERIFY(openPage());
    sim::Fault fault;
    fault.status = status;
    fault.body = body;
    fx.server->setFault("GetMyAdj", fault);
    showTab(IntegrationsPage::TabJoined);
    QCOMPARE(viewOf(Kind::MyJoined)->topLevelItemCount(), 0);
    // Said where the count goes, without a box on every showing of the tab.
    QCOMPARE(countOf(Kind::MyJoined)->text(),
             QStringLiteral("网络连接超时或服务器忙，请重新再试！"));
    QVERIFY(countOf(Kind::MyJoined)->isVisible());
    QVERIFY(!list(Kind::MyJoined)->findChild<QPushButton *>("nextPageButton")->isVisible());
    QVERIFY(MessageBoxHook::seen().isEmpty());
    fx.server->clearFaults();
    showTab(IntegrationsPage::TabPublic);
    showTab(IntegrationsPage::TabJoined);
    QCOMPARE(viewOf(Kind::MyJoined)->topLevelItemCount(), 1);
    QCOMPARE(countOf(Kind::MyJoined)->text(), QStringLiteral("页数：1/1"));
}

void TestIntegrationsPage::rowWithoutIdSendsNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pid");
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<int>("badId");
    QTest::newRow("delete, ID 0") << 1 << "1003" << QByteArray("deleteAction") << 0;
    QTest::newRow("edit, ID 0") << 1 << "1003" << QByteArray("editAction") << 0;
    QTest::newRow("leave, negative ID") << 2 << "1001" << QByteArray("leaveAction") << -7;
    QTest::newRow("join, ID 0") << 3 << "1001" << QByteArray("joinAction") << 0;
}

// A row the service listed without a usable integration ID acts on nothing
// and says so, rather than sending "0".
void TestIntegrationsPage::rowWithoutIdSendsNothing()
{
    QFETCH(int, kind);
    QFETCH(QString, pid);
    QFETCH(QByteArray, item);
    QFETCH(int, badId);
    QVERIFY(fx.server->db().exec(QStringLiteral("PRAGMA foreign_keys = OFF")));
    QVERIFY(fx.server->db().exec(QStringLiteral("UPDATE adj_members SET adj = ? WHERE adj IN "
                                                "(SELECT id FROM adj WHERE pid = ?)"),
                                 {badId, pid.toInt()}));
    QVERIFY(fx.server->db().exec(QStringLiteral("UPDATE adj SET id = ? WHERE pid = ?"),
                                 {badId, pid.toInt()}));
    if (kind == 3) // the public list shows it as not joined, so it can be joined
        QVERIFY(
            fx.server->db().exec(QStringLiteral("DELETE FROM adj_members WHERE adj = ?"), {badId}));
    QVERIFY(openPage());
    focusRow(Kind(kind), pid);
    QAction *a = action(Kind(kind), item.constData());
    QVERIFY(a->isEnabled());
    // Should the edit dialog come up, it is submitted as it stands.
    if (item == "editAction")
        onModal<EditIntegrationDialog>(
            [](EditIntegrationDialog *d) { d->findChild<QPushButton *>("submitButton")->click(); });
    fx.server->clearRequests();
    MessageBoxHook::clearSeen();
    a->trigger();
    QCOMPARE(fx.server->requests().size(), 0);
    QCOMPARE(MessageBoxHook::seen(),
             QStringList{QStringLiteral("提示|该对接的编号无法识别，请刷新列表后再试！")});
}

void TestIntegrationsPage::listsReadableOnDarkDesktop_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The lists draw their own background, so they pick their text colour with
// it rather than take the desktop's.
void TestIntegrationsPage::listsReadableOnDarkDesktop()
{
    QFETCH(bool, dark);
    QApplication::setPalette(dark ? darkPalette() : QPalette(QColor(0xef, 0xef, 0xef)));
    QVERIFY(openPage());
    for (Kind k : {Kind::MyCreated, Kind::MyJoined, Kind::Public}) {
        QTreeWidget *view = viewOf(k);
        view->ensurePolished();
        const QColor fg = view->palette().color(QPalette::Text);
        const QColor bg = view->palette().color(QPalette::Base);
        QVERIFY2(contrast(fg, bg) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2").arg(fg.name(), bg.name())));
    }
}

QTEST_MAIN(TestIntegrationsPage)
#include "tst_integrationspage.moc"
