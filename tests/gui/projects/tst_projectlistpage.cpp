#include "ProjectsFixture.h"
#include "gui/projects/ProjectListPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace projtest;

Q_DECLARE_METATYPE(sim::Fault::Body)

// The project list page against the stand-in: what it asks the service and
// what it shows.
class TestProjectListPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstLoad();
    void paging_data();
    void paging();
    void filtersSent_data();
    void filtersSent();
    void sameFilterDoesNotReload();
    void collecting_data();
    void collecting();
    void rowColours();
    void reviewStates_data();
    void reviewStates();
    void nothingFound_data();
    void nothingFound();
    void badReplies_data();
    void badReplies();
    void pagePastTheLastOne();
    void servicePagesAnySize_data();
    void servicePagesAnySize();
    void showsAddedProject();

private:
    ProjectListPage *openPage();
    void addProjects(int n, int state = 1);

    template <class T> T *control(const char *name) const
    {
        T *w = page ? page->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!w)
            qWarning("the project list page has no %s", name);
        return w;
    }
    QTreeWidget *projectTree() const { return control<QTreeWidget>("projectTree"); }
    QLabel *pageCountLabel() const { return control<QLabel>("pageCountLabel"); }
    QPushButton *link(const char *name) const { return control<QPushButton>(name); }

    SessionFixture fx;
    QPointer<ProjectListPage> page;
    QList<PageKind> requested;
};

void TestProjectListPage::initTestCase()
{
    // Every box not answered ahead is answered with OK, so no test can hang.
    MessageBoxHook::setAutoAnswer(1);
}

void TestProjectListPage::init()
{
    QVERIFY(fx.start());
    QVERIFY(fx.logIn());
}

void TestProjectListPage::cleanup()
{
    MessageBoxHook::clearAnswers();
    requested.clear();
    delete page;
    fx.stop();
}

ProjectListPage *TestProjectListPage::openPage()
{
    page = new ProjectListPage;
    connect(page, &ProjectListPage::pageRequested, this, [this](PageKind k) { requested << k; });
    page->show();
    page->showList();
    return page;
}

// `n` more projects of other users, normal unless `state` says otherwise.
void TestProjectListPage::addProjects(int n, int state)
{
    for (int i = 0; i < n; ++i)
        QVERIFY(fx.server->db().exec(
            "INSERT INTO projects (name, url, type, cost, state) VALUES (?, ?, ?, 1, ?)",
            {QStringLiteral("测试项目%1").arg(i, 3, 10, QLatin1Char('0')),
             QStringLiteral("https://t%1.example").arg(i), i % 3, state}));
}

void TestProjectListPage::firstLoad()
{
    QVERIFY(openPage());
    QCOMPARE(page->windowTitle(), QStringLiteral("项目管理"));
    const auto sent = bodiesFor(*fx.server, "GetPros_User");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0], QJsonObject({{"Pno", "1"},
                                   {"size", "30"},
                                   {"pname", ""},
                                   {"id", ""},
                                   {"type", "0"},
                                   {"protype", ""},
                                   {"promode", ""}}));
    QCOMPARE(headersOf(projectTree()), QStringList({"项目ID", "项目名", "项目类型", "单价(元)",
                                                    "项目地址", "状态", "收藏状态"}));
    const QStringList rows = rowsOf(projectTree());
    QCOMPARE(rows.size(), 8); // the demo account also sees its own application
    QCOMPARE(rows[0], QStringLiteral("1001|淘宝网|收短信|1.00|https://www.taobao.com|正常|已收藏"));
    QCOMPARE(rows[4],
             QStringLiteral("1005|陌陌交友|发短信|1.50|https://www.immomo.com|正常|已收藏"));
    QCOMPARE(rows[7],
             QStringLiteral("1008|闲鱼二手|收短信|1.00|https://2.taobao.com|审核中|未收藏"));
    // The ticks follow the collected state, and filling the list collected nothing.
    for (int i = 0; i < projectTree()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = projectTree()->topLevelItem(i);
        QCOMPARE(row->checkState(0) == Qt::Checked, row->text(6) == QStringLiteral("已收藏"));
    }
    QVERIFY(fx.server->requestsFor("CollePro").isEmpty());
    QVERIFY(fx.server->requestsFor("DelMyPro").isEmpty());
    QCOMPARE(pageCountLabel()->text(), QStringLiteral("页数 1/1 共8条记录"));
    for (const char *name :
         {"firstPageButton", "previousPageButton", "nextPageButton", "lastPageButton"}) {
        QVERIFY2(link(name)->isVisible(), name);
        QVERIFY2(!link(name)->isEnabled(), name);
    }
    QVERIFY(MessageBoxHook::seen().isEmpty());
}

void TestProjectListPage::paging_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("backEnabled");
    QTest::addColumn<bool>("forwardEnabled");
    // 61 projects: 30, 30 and 1.
    QTest::newRow("first page") << QStringList{} << 1 << 30 << "页数 1/3 共61条记录" << false
                                << true;
    QTest::newRow("next") << QStringList{"nextPageButton"} << 2 << 30 << "页数 2/3 共61条记录"
                          << true << true;
    QTest::newRow("last") << QStringList{"lastPageButton"} << 3 << 1 << "页数 3/3 共61条记录"
                          << true << false;
    QTest::newRow("next stops at the last") << QStringList{"lastPageButton", "nextPageButton"} << 3
                                            << 1 << "页数 3/3 共61条记录" << true << false;
    QTest::newRow("previous from the last") << QStringList{"lastPageButton", "previousPageButton"}
                                            << 2 << 30 << "页数 2/3 共61条记录" << true << true;
    QTest::newRow("first from the last") << QStringList{"lastPageButton", "firstPageButton"} << 1
                                         << 30 << "页数 1/3 共61条记录" << false << true;
}

void TestProjectListPage::paging()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, page);
    QFETCH(int, rows);
    QFETCH(QString, label);
    QFETCH(bool, backEnabled);
    QFETCH(bool, forwardEnabled);
    addProjects(61 - 8);
    QVERIFY(openPage());
    for (const QString &name : clicks) {
        QPushButton *l = link(qPrintable(name));
        // A disabled link takes no click; the page must not move past the end.
        if (l->isEnabled())
            QTest::mouseClick(l, Qt::LeftButton);
        else
            emit l->clicked();
    }
    QCOMPARE(this->page->currentPage(), page);
    QCOMPARE(this->page->pageTotal(), 3);
    QCOMPARE(projectTree()->topLevelItemCount(), rows);
    QCOMPARE(pageCountLabel()->text(), label);
    QCOMPARE(link("firstPageButton")->isEnabled(), backEnabled);
    QCOMPARE(link("previousPageButton")->isEnabled(), backEnabled);
    QCOMPARE(link("nextPageButton")->isEnabled(), forwardEnabled);
    QCOMPARE(link("lastPageButton")->isEnabled(), forwardEnabled);
    const auto last = bodiesFor(*fx.server, "GetPros_User").last();
    QCOMPARE(last.value("Pno").toString(), QString::number(page));
}

void TestProjectListPage::filtersSent_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("typeRow");
    QTest::addColumn<int>("favRow");
    QTest::addColumn<QString>("how"); // search, enter, type, fav
    QTest::addColumn<QString>("projectType");
    QTest::addColumn<QString>("atype");
    QTest::addColumn<QStringList>("pids");
    QTest::newRow("search, no type") << " 京东 " << 0 << 0 << "search"
                                     << ""
                                     << "0" << QStringList{"1002"};
    QTest::newRow("search by Enter") << "宝" << 0 << 0 << "enter"
                                     << ""
                                     << "0" << QStringList{"1001", "1006"};
    QTest::newRow("search with 发短信") << "" << 2 << 0 << "search"
                                        << "1"
                                        << "0" << QStringList{"1005"};
    QTest::newRow("type change 收发短信") << "" << 3 << 0 << "type"
                                          << "2"
                                          << "0" << QStringList{"1006"};
    QTest::newRow("collected only") << "" << 0 << 1 << "fav"
                                    << ""
                                    << "1" << QStringList{"1001", "1002", "1005", "1006"};
}

void TestProjectListPage::filtersSent()
{
    QFETCH(QString, key);
    QFETCH(int, typeRow);
    QFETCH(int, favRow);
    QFETCH(QString, how);
    QFETCH(QString, projectType);
    QFETCH(QString, atype);
    QFETCH(QStringList, pids);
    QVERIFY(openPage());
    control<QLineEdit>("searchEdit")->setText(key);
    if (how == "type") {
        choose(control<QComboBox>("typeCombo"), typeRow);
    } else if (how == "fav") {
        choose(control<QComboBox>("collectedCombo"), favRow);
    } else {
        control<QComboBox>("typeCombo")->setCurrentIndex(typeRow);
        if (how == "enter")
            QTest::keyClick(control<QLineEdit>("searchEdit"), Qt::Key_Return);
        else
            QTest::mouseClick(control<QPushButton>("searchButton"), Qt::LeftButton);
    }
    const auto sent = bodiesFor(*fx.server, "GetPros_User");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[1].value("Pno").toString(), QStringLiteral("1"));
    QCOMPARE(sent[1].value("protype").toString(), projectType);
    QCOMPARE(sent[1].value("type").toString(), atype);
    // A type change keeps the name filter of the last search (none yet).
    QCOMPARE(sent[1].value("pname").toString(),
             how == "search" || how == "enter" ? key.trimmed() : QString());
    QStringList shown;
    for (int i = 0; i < projectTree()->topLevelItemCount(); ++i)
        shown << projectTree()->topLevelItem(i)->text(0);
    QCOMPARE(shown, pids);
}

void TestProjectListPage::sameFilterDoesNotReload()
{
    QVERIFY(openPage());
    choose(control<QComboBox>("typeCombo"), 1);
    choose(control<QComboBox>("typeCombo"), 1);
    choose(control<QComboBox>("collectedCombo"), 0);
    QCOMPARE(fx.server->requestsFor("GetPros_User").size(), 2);
    choose(control<QComboBox>("collectedCombo"), 1);
    choose(control<QComboBox>("collectedCombo"), 1);
    QCOMPARE(fx.server->requestsFor("GetPros_User").size(), 3);
}

void TestProjectListPage::collecting_data()
{
    QTest::addColumn<QString>("pid");
    QTest::addColumn<bool>("tick");
    QTest::addColumn<bool>("serviceOk"); // false: the project is gone from the service
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("collectedAfter");
    QTest::newRow("collect") << "1003" << true << true << "CollePro"
                             << "收藏项目成功！"
                             << "已收藏" << true << true;
    QTest::newRow("collect refused") << "1003" << true << false << "CollePro"
                                     << "收藏项目失败！"
                                     << "未收藏" << false << false;
    QTest::newRow("uncollect") << "1002" << false << true << "DelMyPro"
                               << "取消收藏成功！"
                               << "未收藏" << false << false;
    QTest::newRow("uncollect refused") << "1002" << false << false << "DelMyPro"
                                       << "取消收藏失败！"
                                       << "已收藏" << true << true;
}

void TestProjectListPage::collecting()
{
    QFETCH(QString, pid);
    QFETCH(bool, tick);
    QFETCH(bool, serviceOk);
    QFETCH(QString, method);
    QFETCH(QString, message);
    QFETCH(QString, text);
    QFETCH(bool, ticked);
    QFETCH(bool, collectedAfter);
    QVERIFY(openPage());
    QTreeWidgetItem *row = rowWithCaption(projectTree(), pid);
    QVERIFY(row);
    if (!serviceOk) {
        sim::Fault fault;
        fault.status = 500;
        fx.server->setFault(method, fault);
    }
    MessageBoxHook::clearSeen();
    QSignalSpy changed(page.data(), &ProjectListPage::collectionChanged);
    row->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
    // The get-code page is told, whatever the answer was.
    QCOMPARE(changed.size(), 1);

    const auto sent = bodiesFor(*fx.server, method);
    // One request: putting the tick back is no second request.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0], QJsonObject({{"PID", pid}}));
    QVERIFY(fx.server->requestsFor(method == "CollePro" ? "DelMyPro" : "CollePro").isEmpty());
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|" + message});
    QCOMPARE(row->text(6), text);
    QCOMPARE(row->checkState(0) == Qt::Checked, ticked);
    fx.server->clearFaults();
    const bool collected =
        fx.server->db()
            .value("SELECT COUNT(*) FROM collections WHERE user = 'demo@1' AND pid = ?", {pid})
            .toInt() == 1;
    QCOMPARE(collected, collectedAfter);
    // The page goes on: the next change of the tick is acted on again.
    const bool again = serviceOk ? !tick : tick;
    row->setCheckState(0, again ? Qt::Checked : Qt::Unchecked);
    QCOMPARE(fx.server->requestsFor("CollePro").size() + fx.server->requestsFor("DelMyPro").size(),
             2);
}

void TestProjectListPage::rowColours()
{
    QVERIFY(openPage());
    auto colourOf = [this](const char *pid) {
        return rowWithCaption(projectTree(), QLatin1String(pid))->foreground(1).color();
    };
    QCOMPARE(colourOf("1001"), QColor(Qt::blue));  // collected, normal
    QCOMPARE(colourOf("1003"), QColor(Qt::black)); // not collected, normal
    QCOMPARE(colourOf("1007"), QColor(Qt::red));   // stopped
    QCOMPARE(colourOf("1008"), QColor(Qt::red));   // under review
    // Collecting turns a row blue at once.
    rowWithCaption(projectTree(), "1003")->setCheckState(0, Qt::Checked);
    QCOMPARE(colourOf("1003"), QColor(Qt::blue));
}

void TestProjectListPage::reviewStates_data()
{
    QTest::addColumn<qint64>("reviewAfter");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<QString>("state");
    QTest::newRow("stays under review") << qint64(0) << 1 << qint64(3600000) << "审核中";
    QTest::newRow("not yet reviewed") << qint64(60000) << 1 << qint64(59000) << "审核中";
    QTest::newRow("reviewed: normal") << qint64(60000) << 1 << qint64(60000) << "正常";
    QTest::newRow("reviewed: stopped") << qint64(60000) << 2 << qint64(61000) << "暂停";
}

void TestProjectListPage::reviewStates()
{
    QFETCH(qint64, reviewAfter);
    QFETCH(int, outcome);
    QFETCH(qint64, elapsed);
    QFETCH(QString, state);
    qint64 now = fx.server->nowMs();
    fx.server->setClock([&now] { return now; });
    fx.server->setReview(reviewAfter, outcome);
    QVERIFY(
        fx.server->db().exec("INSERT INTO projects (name, url, type, state, creator, created_at)"
                             " VALUES ('新申请', 'https://new.example', 0, 0, 'demo@1', ?)",
                             {now}));
    now += elapsed;
    QVERIFY(openPage());
    QTreeWidgetItem *row = nullptr;
    for (int i = 0; i < projectTree()->topLevelItemCount(); ++i)
        if (projectTree()->topLevelItem(i)->text(1) == QStringLiteral("新申请"))
            row = projectTree()->topLevelItem(i);
    QVERIFY(row);
    QCOMPARE(row->text(5), state);
    QCOMPARE(row->foreground(0).color(),
             state == QStringLiteral("正常") ? QColor(Qt::black) : QColor(Qt::red));
    // The seeded application of 2024 moves as well once reviews are on.
    QCOMPARE(rowWithCaption(projectTree(), "1008")->text(5),
             reviewAfter > 0 ? (outcome == 2 ? QStringLiteral("暂停") : QStringLiteral("正常"))
                             : QStringLiteral("审核中"));
}

void TestProjectListPage::nothingFound_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QList<PageKind>>("pages");
    QTest::newRow("OK opens the add-project page") << 1 << QList<PageKind>{PageKind::AddProject};
    QTest::newRow("Cancel stays") << 2 << QList<PageKind>{};
}

void TestProjectListPage::nothingFound()
{
    QFETCH(int, answer);
    QFETCH(QList<PageKind>, pages);
    QVERIFY(openPage());
    MessageBoxHook::clearSeen();
    control<QLineEdit>("searchEdit")->setText(QStringLiteral("不存在的项目"));
    MessageBoxHook::answerNext(answer);
    QTest::mouseClick(control<QPushButton>("searchButton"), Qt::LeftButton);
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|没有相关的项目，是否立即添加一个项目？"});
    QCOMPARE(requested, pages);
    QCOMPARE(projectTree()->topLevelItemCount(), 0);
    for (const char *name : {"pageCountLabel", "firstPageButton", "previousPageButton",
                             "nextPageButton", "lastPageButton"})
        QVERIFY2(!page->findChild<QWidget *>(QLatin1String(name))->isVisible(), name);
}

void TestProjectListPage::badReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<sim::Fault::Body>("body");
    // Member "d" the service answers instead of the list (null: the real one).
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<QString>("shown");
    const QString busy = QStringLiteral("网络连接超时或服务器忙，请重新再试！");
    const auto normal = sim::Fault::Body::Normal;
    QTest::newRow("HTTP 500") << 500 << normal << QJsonValue() << busy;
    QTest::newRow("not JSON") << 0 << sim::Fault::Body::NonJson << QJsonValue() << busy;
    QTest::newRow("empty") << 0 << sim::Fault::Body::Empty << QJsonValue() << busy;
    QTest::newRow("cut short") << 0 << sim::Fault::Body::Truncated << QJsonValue() << busy;
    QTest::newRow("dropped") << 0 << sim::Fault::Body::Drop << QJsonValue() << busy;
    QTest::newRow("not logged in")
        << 0 << normal << QJsonValue("0") << QStringLiteral("用户没有登陆！");
    QTest::newRow("d not a list") << 0 << normal << QJsonValue("[1,2") << busy;
    QTest::newRow("d a number") << 0 << normal << QJsonValue(7) << busy;
}

void TestProjectListPage::badReplies()
{
    QFETCH(int, status);
    QFETCH(sim::Fault::Body, body);
    QFETCH(QJsonValue, reply);
    QFETCH(QString, shown);
    QVERIFY(openPage());
    MessageBoxHook::clearSeen();
    sim::Fault fault;
    fault.status = status;
    fault.body = body;
    if (status || body != sim::Fault::Body::Normal)
        fx.server->setFault("GetPros_User", fault);
    if (!reply.isNull())
        fx.server->addMethod("GetPros_User", [reply](sim::Call &) { return reply; });
    QTest::mouseClick(control<QPushButton>("searchButton"), Qt::LeftButton);
    // What went wrong is told, and no add-project question is asked.
    QCOMPARE(MessageBoxHook::seen(), QStringList{"提示|" + shown});
    QVERIFY(requested.isEmpty());
    QCOMPARE(pageCountLabel()->text(), shown);
    QVERIFY(pageCountLabel()->isVisible());
    QCOMPARE(projectTree()->topLevelItemCount(), 0);
    // The page stays usable: once the service answers again, the next search lists.
    fx.server->clearFaults();
    const int rows = reply.isNull() ? 8 : 1;
    if (!reply.isNull())
        fx.server->addMethod("GetPros_User", [](sim::Call &) -> QJsonValue {
            return QStringLiteral(R"({"total":1,"data":[{"PID":1001,"PName":"淘宝网",)"
                                  R"("Protype":"0","State":"正常","IsCollect":"1"}]})");
        });
    QTest::mouseClick(control<QPushButton>("searchButton"), Qt::LeftButton);
    QCOMPARE(projectTree()->topLevelItemCount(), rows);
    QCOMPARE(pageCountLabel()->text(), QStringLiteral("页数 1/1 共%1条记录").arg(rows));
}

void TestProjectListPage::pagePastTheLastOne()
{
    // 31 collected projects: two pages of the collected ones.
    addProjects(25);
    QVERIFY(fx.server->db().exec("INSERT OR IGNORE INTO collections (user, pid)"
                                 " SELECT 'demo@1', pid FROM projects WHERE state = 1"));
    const int collected =
        fx.server->db().value("SELECT COUNT(*) FROM collections WHERE user = 'demo@1'").toInt();
    QCOMPARE(collected, 31);
    QVERIFY(openPage());
    choose(control<QComboBox>("collectedCombo"), 1);
    QCOMPARE(page->pageTotal(), 2);
    QCOMPARE(projectTree()->topLevelItemCount(), 30);
    // One is uncollected elsewhere: page 2 is gone by the time it is asked for.
    QVERIFY(fx.server->db().exec(
        "DELETE FROM collections WHERE pid = (SELECT MAX(pid) FROM collections)"));
    QTest::mouseClick(link("nextPageButton"), Qt::LeftButton);
    // The last page there is, rather than an empty page 2 of 1.
    QCOMPARE(page->currentPage(), 1);
    QCOMPARE(page->pageTotal(), 1);
    QCOMPARE(projectTree()->topLevelItemCount(), 30);
    QCOMPARE(pageCountLabel()->text(), QStringLiteral("页数 1/1 共30条记录"));
    QVERIFY(!link("nextPageButton")->isEnabled());
    const auto sent = bodiesFor(*fx.server, "GetPros_User");
    QCOMPARE(sent.size(), 4);
    QCOMPARE(sent[2].value("Pno").toString(), QStringLiteral("2"));
    QCOMPARE(sent[3].value("Pno").toString(), QStringLiteral("1"));
    QVERIFY(MessageBoxHook::seen().isEmpty());
}

void TestProjectListPage::servicePagesAnySize_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstPid");
    // 608 projects for the demo account: the 8 seeded ones from 1001, then 600 more.
    QTest::newRow("all in one page") << 1 << 1000 << 608 << "1001";
    QTest::newRow("600 a page, the rest") << 2 << 600 << 8 << "1601";
    QTest::newRow("7 a page, page 2") << 2 << 7 << 7 << "1008";
    QTest::newRow("one a page, the last") << 608 << 1 << 1 << "1608";
    QTest::newRow("past the last page") << 3 << 600 << 0 << "";
}

void TestProjectListPage::servicePagesAnySize()
{
    QFETCH(int, page);
    QFETCH(int, size);
    QFETCH(int, rows);
    QFETCH(QString, firstPid);
    addProjects(600);
    ProjectListParams p;
    p.pageNo = QString::number(page);
    p.size = QString::number(size);
    p.listType = QStringLiteral("0");
    const ListResult<ProjectRecord> list = serviceClient->fetchProjects(p);
    QCOMPARE(list.count, 608);
    QVERIFY(list.rows);
    QCOMPARE(int(list.rows->size()), rows);
    if (rows > 0)
        QCOMPARE(list.rows->first().projectId, firstPid);
}

void TestProjectListPage::showsAddedProject()
{
    QVERIFY(openPage());
    // A search and filters from before the application...
    page->findChild<QComboBox *>("collectedCombo")->setCurrentIndex(1);
    emit page->findChild<QComboBox *>("collectedCombo")->activated(1);
    page->findChild<QLineEdit *>("searchEdit")->setText(QStringLiteral("淘宝"));
    page->search();
    fx.server->db().exec("INSERT INTO projects (name, url, type, state, creator)"
                         " VALUES ('闲鱼拍卖', 'https://paimai.example', 0, 0, 'demo@1')");
    // ...give way to the new project's name.
    page->showProject(QStringLiteral(" 闲鱼拍卖 "));
    const QJsonObject sent = bodiesFor(*fx.server, "GetPros_User").last();
    QCOMPARE(sent.value("pname").toString(), QStringLiteral("闲鱼拍卖"));
    QCOMPARE(sent.value("type").toString(), QStringLiteral("0"));
    QCOMPARE(sent.value("protype").toString(), QString());
    QCOMPARE(projectTree()->topLevelItemCount(), 1);
    QCOMPARE(projectTree()->topLevelItem(0)->text(1), QStringLiteral("闲鱼拍卖"));
    QCOMPARE(page->findChild<QLineEdit *>("searchEdit")->text(), QStringLiteral("闲鱼拍卖"));
    QCOMPARE(page->findChild<QComboBox *>("collectedCombo")->currentIndex(), 0);
}

QTEST_MAIN(TestProjectListPage)
#include "tst_projectlistpage.moc"
