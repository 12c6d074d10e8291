#pragma once

#include "core/service/ServiceRecords.h"
#include "core/tasks/TaskStore.h"
#include "gui/common/PageKind.h"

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
class NumberTaskFrame;
class TaskHistory;
struct HistoryTask;

// The small dialog in which the user types the one number to rent.
class GivenNumberDialog : public QDialog {
    Q_OBJECT
public:
    explicit GivenNumberDialog(QWidget *parent = nullptr);
    // The typed number.
    QString number() const;

public slots:
    // "确  定": closes with OK when the number has 11 digits, else says it
    // is wrong; the number stays selected either way.
    void checkNumber();

protected:
    void showEvent(QShowEvent *e) override;

private:
    QLineEdit *m_givenNumberEdit = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};

// The get-code page: choose a project, area, operator and count, rent
// numbers, and follow each number in a task frame. What the shell has to do
// in answer (refresh the account figures, open another page) it asks for by
// its signals.
class GetCodePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 1;
    // Most numbers rented in one go, whatever the account allows.
    static constexpr int MaxCount = 10;
    // Said when a rental got no usable reply: numbers may have been rented.
    static const QString UnknownRentalText;

    explicit GetCodePage(QWidget *parent = nullptr);
    ~GetCodePage() override;

    // What the main window does when it opens the page.
    void firstLoad(const QString &maxNumbers);

    void loadFavouriteProjects(int listType, const QString &keyword);
    void loadAreas(int parentId, int level);
    void removeFrame(const QString &frameName);
    void showInfoWeb();

    // True when a project row is chosen and lies within the projects the
    // service reported; otherwise, when `tell`, says what is wrong.
    bool projectRowValid(bool tell);

    // Where the rented numbers and what becomes of them are written (the
    // main window's history); none by default.
    void setHistory(TaskHistory *history);

    // The task frames, top to bottom.
    QList<NumberTaskFrame *> frames() const;
    // The largest count the user may ask for; 0 when the account's number
    // limit allows no rental.
    int countLimit() const;

    ProjectRecord currentProject;
    int lastTaskId = 0;
    ListResult<ProjectRecord> projectList;
    ListResult<AreaRecord> provinceList;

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
    void frameAdded(NumberTaskFrame *frame);
    // The balance or the frozen amount in currentUser has changed: after a
    // rental, a release, or in one of the page's task frames.
    void accountFiguresChanged();
    // The account's figures on the service may have changed without currentUser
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
    void loadProjects(const QString &keyword, bool offerToAdd);
    void reloadStaleProjects();
    // False, after saying why, when the account's number limit allows no
    // rental.
    bool rentalAllowed();
    void requestNumbers(const QString &given);
    // `startedAt`: when the task began (wall clock, ms), for the task store.
    NumberTaskFrame *addTaskFrame(const QString &number, bool multi, const ProjectRecord &project,
                                  qint64 startedAt);
    // Writes the open tasks (and those not yet restored) to the task store.
    // The restore button for the tasks not shown, when there are any.
    void showRestoreOffer();
    void saveTaskStore();
    HistoryTask restoredRow(const StoredTask &t) const;
    void stopAllTasks();
    void afterFrameRemoved();
    // The chosen project's details in the info box and its link.
    void showProjectDetails();
    void loadCitiesOfProvince();
    void openProjectAddress();

    QWidget *m_topPanel = nullptr; // "t"
    QComboBox *m_projectCombo = nullptr;
    QLineEdit *m_searchEdit = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPushButton *m_registerLink = nullptr;
    QLabel *m_linkIcon = nullptr;
    QComboBox *m_provinceCombo = nullptr;
    QComboBox *m_cityCombo = nullptr;
    QComboBox *m_areaModeCombo = nullptr; // include or exclude the area
    QComboBox *m_operatorCombo = nullptr;
    QCheckBox *m_multiSmsCheck = nullptr; // multi-SMS mode
    ExactSpinBox *m_countSpin = nullptr;  // the count with its up-down, buddy of m_countEdit
    QLineEdit *m_countEdit = nullptr;
    QPushButton *m_rentButton = nullptr, *m_releaseAllButton = nullptr,
                *m_givenNumberButton = nullptr;
    QPushButton *m_restoreButton = nullptr; // shown while the last run's tasks wait
    QScrollArea *m_taskArea = nullptr;
    QGroupBox *m_projectInfoBox = nullptr;
    QLabel *m_projectInfoLabel = nullptr;
    QPointer<GivenNumberDialog> m_givenNumberDialog; // made on first use

    // The area and operator chosen, as the history keeps them ("" for any).
    QString chosenRegion() const;
    QString chosenCarrier() const;

    QPointer<TaskHistory> m_history;
    // Why no number may be rented (the account's limit), or empty.
    QString m_limitRefusal;
    QWidget *m_taskHost = nullptr;
    QVBoxLayout *m_taskLayout = nullptr;
    // Projects and provinces are copied: the client's own lists are refilled
    // by later queries.
    QList<ProjectRecord> m_projects;
    QList<AreaRecord> m_provinces;
    QList<AreaRecord> m_cities;
    QString m_projectFilter;      // the name filter of the list shown
    bool m_projectsStale = false; // the collected projects changed elsewhere
    // What the task store keeps of each frame, by the frame's name, and the
    // tasks of the last run not yet brought back.
    QHash<QString, StoredTask> m_stored;
    QList<StoredTask> m_unrestored;
};
