#pragma once

#include "gui/common/PageKind.h"
#include "core/service/ServiceRecords.h"
#include "core/tasks/TaskStore.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ExactSpinBox;
class Tframemob;

// The small dialog in which the user types the one number to rent.
class TFrmGetOne : public QDialog {
    Q_OBJECT
public:
    explicit TFrmGetOne(QWidget *parent = nullptr);
    // The typed number.
    QString number() const;

public slots:
    // "确  定": closes with OK when the number has 11 digits, else says it
    // is wrong; the number stays selected either way.
    void checkNumber();

protected:
    void showEvent(QShowEvent *e) override;

private:
    QLineEdit *numberEdit = nullptr; // "EdtNum"
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

// The get-code page: choose a project, area, operator and count, rent
// numbers, and follow each number in a task frame. What the shell has to do
// in answer (refresh the account figures, open another page) it asks for by
// its signals.
class tfrmcode : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 1;
    // Most numbers rented in one go, whatever the account allows.
    static constexpr int MaxCount = 10;
    // Said when a rental got no usable reply: numbers may have been rented.
    static const QString UnknownRentalText;

    explicit tfrmcode(QWidget *parent = nullptr);
    ~tfrmcode() override;

    // What the main window does when it opens the page.
    void firstLoad(const QString &maxMobNum);

    void GetFavProlist(int itype, const QString &keystr);
    void GetArea(int apno, int atype);
    void DelFrame(const QString &fname);
    void ShowWeb();

    // True when a project row is chosen and lies within the projects the
    // service reported; otherwise, when `tell`, says what is wrong.
    bool projectRowValid(bool tell);

    // The task frames, top to bottom.
    QList<Tframemob *> frames() const;
    // The largest count the user may ask for; 0 when the account's number
    // limit allows no rental.
    int countLimit() const;

    tProRecord cuProinfo;
    int iMaxID = 0;
    tListRecord<tProRecord> pubData;
    tListRecord<TAreaRecord> AreaData;

public slots:
    // "获取号码".
    void rentNumbers();
    // "释放所有".
    void releaseAll();
    // "指定号码": asks for the number, then rents it.
    void rentGivenNumber();
    // "搜   索", or Enter in the search field.
    void searchProjects();
    // The collected projects have changed (on the project list page): the
    // list is loaded again with the filter in use, keeping the project
    // chosen.
    void projectsChanged();
    // "恢复上次的任务": shows the tasks the last run left open again; those
    // still within their lifetime go on polling, the others are shown ended.
    void restoreTasks();

signals:
    // A task frame has been added (tests and the demo follow the page).
    void frameAdded(Tframemob *frame);
    // The balance or the frozen amount in UserInfo has changed: after a
    // rental, a release, or in one of the page's task frames.
    void accountFiguresChanged();
    // The account's figures on the service may have changed without UserInfo
    // knowing (an SMS charged, a rental whose reply was lost).
    void accountFiguresStale();
    // The user is to be taken to another page (the recharge page when the
    // balance is too low).
    void pageRequested(PageKind kind);
    // One of the page's task frames shows a new code.
    void codeArrived(const QString &project, const QString &number, const QString &code);

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    // Fills the project list; `offerToAdd`: ask to add a project when a
    // search found none.
    void loadProjects(const QString &keystr, bool offerToAdd);
    void reloadStaleProjects();
    // False, after saying why, when the account's number limit allows no
    // rental.
    bool rentalAllowed();
    void GetNumbers(const QString &given);
    // `startedAt`: when the task began (wall clock, ms), for the task store.
    Tframemob *AddTaskFrame(const QString &number, bool multi, const tProRecord &project,
                            qint64 startedAt);
    // Writes the open tasks (and those not yet restored) to the task store.
    void saveTaskStore();
    void StopAllTasks();
    void afterFrameRemoved();
    // The chosen project's details in the info box and its link.
    void showProjectDetails();
    void loadCitiesOfProvince();
    void openProjectAddress();

    QWidget *topPanel = nullptr; // "t"
    QComboBox *cbopro = nullptr;
    QLineEdit *edtkey = nullptr;
    QPushButton *btnsearch = nullptr;
    QPushButton *linklbl = nullptr;
    QLabel *imglink = nullptr;
    QComboBox *provinceBox = nullptr; // "cbb1"
    QComboBox *cityBox = nullptr;     // "cbb2"
    QComboBox *areaModeBox = nullptr; // "cbb3": include or exclude the area
    QComboBox *operatorBox = nullptr; // "cbocr"
    QCheckBox *chklock = nullptr;     // multi-SMS mode
    ExactSpinBox *upnum = nullptr;    // the count with its up-down, buddy of edtnum
    QLineEdit *edtnum = nullptr;
    QPushButton *btnget = nullptr, *btnfree = nullptr, *btngetone = nullptr;
    QPushButton *btnrestore = nullptr;   // shown while the last run's tasks wait
    QScrollArea *taskArea = nullptr;     // "sbbox"
    QGroupBox *projectInfoBox = nullptr; // "GroupBox1"
    QLabel *lblinfo = nullptr;
    QPointer<TFrmGetOne> givenNumberDialog; // "FrmGetOne", made on first use

    // Why no number may be rented (the account's limit), or empty.
    QString m_limitRefusal;
    QWidget *m_taskHost = nullptr;
    QVBoxLayout *m_taskLayout = nullptr;
    // Projects and provinces are copied: the client's own lists are refilled
    // by later queries.
    QList<tProRecord> m_projects;
    QList<TAreaRecord> m_provinces;
    QList<TAreaRecord> m_cities;
    QString m_projectFilter;      // the name filter of the list shown
    bool m_projectsStale = false; // the collected projects changed elsewhere
    // What the task store keeps of each frame, by the frame's name, and the
    // tasks of the last run not yet brought back.
    QHash<QString, StoredTask> m_stored;
    QList<StoredTask> m_unrestored;
};
