#pragma once

#include "service/CodeRecords.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;
class Tframemob;

// The small dialog in which the user types the one number to rent.
class TFrmGetOne : public QDialog {
    Q_OBJECT
public:
    explicit TFrmGetOne(QWidget *parent = nullptr);
    QLineEdit *EdtNum = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

public slots:
    void btnOKClick();

protected:
    void showEvent(QShowEvent *e) override;
};

// The get-code page: choose a project, area, operator and count, rent
// numbers, and follow each number in a task frame.
class tfrmcode : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 1;
    // Most numbers rented in one go, whatever the account allows.
    static constexpr int MaxCount = 10;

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

    QWidget *t = nullptr;
    QComboBox *cbopro = nullptr;
    QLineEdit *edtkey = nullptr;
    QPushButton *btnsearch = nullptr;
    QPushButton *linklbl = nullptr;
    QLabel *imglink = nullptr;
    QComboBox *cbb1 = nullptr, *cbb2 = nullptr, *cbb3 = nullptr, *cbocr = nullptr;
    QCheckBox *chklock = nullptr;
    QSpinBox *upnum = nullptr; // the count with its up-down, buddy of edtnum
    QLineEdit *edtnum = nullptr;
    QPushButton *btnget = nullptr, *btnfree = nullptr, *btngetone = nullptr;
    QScrollArea *sbbox = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *lblinfo = nullptr;
    QPointer<TFrmGetOne> FrmGetOne;

    tProRecord cuProinfo;
    int iMaxID = 0;
    tListRecord<tProRecord> pubData;
    tListRecord<TAreaRecord> AreaData;

public slots:
    void btngetClick();
    void btnfreeClick();
    void btngetoneClick();
    void btnsearchClick();
    void cboproChange();
    void cbb1Change();
    void linklblClick();
    void edtnumExit();

signals:
    // A task frame has been added (tests and the demo follow the page).
    void frameAdded(Tframemob *frame);

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

private:
    // False, after saying why, when the account's number limit allows no
    // rental.
    bool rentalAllowed();
    void GetNumbers(const QString &given);
    Tframemob *AddTaskFrame(const QString &number, bool multi);
    void StopAllTasks();
    void afterFrameRemoved();

    // Why no number may be rented (the account's limit), or empty.
    QString m_limitRefusal;
    QWidget *m_taskHost = nullptr;
    QVBoxLayout *m_taskLayout = nullptr;
    // Projects and provinces are copied: the client's own lists are refilled
    // by later queries.
    QList<tProRecord> m_projects;
    QList<TAreaRecord> m_provinces;
    QList<TAreaRecord> m_cities;
};

// True when the get-code page is not open, or when a project is chosen on it;
// otherwise it has told the user what is wrong.
bool CheckProSelected();
