#pragma once

#include "core/service/ServiceRecords.h"

#include <QDialog>
#include <QWidget>

class PagingBar;
class TCode;
class QAction;
class QComboBox;
class ExactDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class ExactSpinBox;
class QTabWidget;
class QTreeWidget;

// The dialog that edits one of the user's own integrations: the two keys
// and whether it is public to users and to card merchants. "提交" closes it
// with Submitted; "关闭" and the close box close it without.
class TfmEditAdj : public QDialog {
    Q_OBJECT
public:
    static constexpr int Submitted = 99;

    // The one dialog, made on first use and kept while the program runs.
    static TfmEditAdj *instance();

    // Fills the dialog from a row's texts (是/否 for the two flags).
    void fill(const QString &userKey, const QString &merchantKey, const QString &userPublic,
              const QString &merchantPublic);
    // The edit record for integration `adjId` from what the dialog holds.
    tEditParam param(const QString &adjId) const;

private:
    explicit TfmEditAdj(QWidget *parent = nullptr);

    QLineEdit *edtUser = nullptr;
    QLineEdit *edtKS = nullptr;
    QComboBox *cbbUser = nullptr;
    QComboBox *CbbKs = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};

// One paged list of integrations, of one kind: the ones the user created,
// the ones the user joined, or the public ones. Its popup menu acts on the
// focused row.
class TFmPubList : public QWidget {
    Q_OBJECT
public:
    enum class Kind { MyCreated = 1, MyJoined = 2, Public = 3 };

    explicit TFmPubList(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // Loads page `p` of the list's kind.
    void loadPage(int p);

    int CuPage = 1;
    int CountPage = 0;

public slots:
    // Brings the popup menu's items in step with the focused row.
    void updateMenu();
    void deleteAdj();
    void editAdj();
    void joinAdj();
    void exitAdj();

signals:
    // "新增对接": the user wants the creation form.
    void addRequested();

private:
    void setColumns();
    // Calls `op` with the focused row's AdjID; on success says `done` and
    // loads page 1 again, otherwise says what the service client reported.
    void runRowAction(bool (TCode::*op)(const QString &), const QString &done);
    // The AdjID of the focused row as text; empty without one.
    QString focusedAdjId() const;

    Kind m_kind;
    QTreeWidget *RzListView1 = nullptr;
    PagingBar *pagingBar = nullptr;
    QMenu *pm1 = nullptr;
    QAction *AddAdj = nullptr, *DelAdj = nullptr, *EditAdj = nullptr, *JoinAdj = nullptr,
            *ExitAdj = nullptr;
};

// The page "专属对接": the integrations the user created, the form to create
// one, the ones the user joined and the public ones, in four tabs. Showing a
// list's tab loads its first page.
class TfmAdj : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 8;
    enum Tab { TabMyAdj = 0, TabAddAdj = 1, TabJoined = 2, TabPublic = 3 };

    explicit TfmAdj(QWidget *parent = nullptr);

    // What the main window does once the page is shown: loads the list in
    // the tab in view.
    void firstLoad();

    TFmPubList *listOf(TFmPubList::Kind kind) const;

public slots:
    // "创建".
    void create();

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void onTabShown(int index);
    void checkProjectId();

    QTabWidget *RzPageControl1 = nullptr;
    TFmPubList *myCreated = nullptr;
    TFmPubList *MyAdj = nullptr;
    TFmPubList *allAdj = nullptr;
    ExactSpinBox *RzNumericEdit1 = nullptr;
    ExactDoubleSpinBox *RzNumericEdit2 = nullptr;
    QComboBox *RzComboBox1 = nullptr;
    QComboBox *RzComboBox2 = nullptr;
    QPlainTextEdit *RzMemo1 = nullptr;
    QPushButton *RzButton1 = nullptr;
    bool loaded = false;
};
