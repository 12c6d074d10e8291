#pragma once

#include "core/service/ServiceRecords.h"

#include <QDialog>
#include <QWidget>

class PagingBar;
class ServiceClient;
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
class EditIntegrationDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int Submitted = 99;

    // The one dialog, made on first use and kept while the program runs.
    static EditIntegrationDialog *instance();

    // Fills the dialog from a row's texts (是/否 for the two flags).
    void fill(const QString &userKey, const QString &merchantKey, const QString &userPublic,
              const QString &merchantPublic);
    // The edit record for integration `integrationId` from what the dialog holds.
    EditIntegrationParams param(const QString &integrationId) const;

private:
    explicit EditIntegrationDialog(QWidget *parent = nullptr);

    QLineEdit *m_userKeyEdit = nullptr;
    QLineEdit *m_merchantKeyEdit = nullptr;
    QComboBox *m_userPublicCombo = nullptr;
    QComboBox *m_merchantPublicCombo = nullptr;
    QPushButton *m_submitButton = nullptr;
    QPushButton *m_closeButton = nullptr;
};

// One paged list of integrations, of one kind: the ones the user created,
// the ones the user joined, or the public ones. Its popup menu acts on the
// focused row.
class IntegrationList : public QWidget {
    Q_OBJECT
public:
    enum class Kind { MyCreated = 1, MyJoined = 2, Public = 3 };

    explicit IntegrationList(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // Loads page `p` of the list's kind.
    void loadPage(int p);

    int currentPage = 1;
    int pageTotal = 0;

public slots:
    // Brings the popup menu's items in step with the focused row.
    void updateMenu();
    void onDeleteTriggered();
    void onEditTriggered();
    void onJoinTriggered();
    void onLeaveTriggered();

signals:
    // "新增对接": the user wants the creation form.
    void addRequested();

private:
    void setColumns();
    // Calls `op` with the focused row's integrationId; on success says `done` and
    // loads page 1 again, otherwise says what the service client reported.
    void runRowAction(bool (ServiceClient::*op)(const QString &), const QString &done);
    // The integrationId of the focused row as text; empty without one.
    QString focusedIntegrationId() const;

    Kind m_kind;
    QTreeWidget *m_integrationTree = nullptr;
    PagingBar *m_footerBar = nullptr;
    QMenu *m_contextMenu = nullptr;
    QAction *m_addAction = nullptr, *m_deleteAction = nullptr, *m_editAction = nullptr,
            *m_joinAction = nullptr, *m_leaveAction = nullptr;
};

// The page "专属对接": the integrations the user created, the form to create
// one, the ones the user joined and the public ones, in four tabs. Showing a
// list's tab loads its first page.
class IntegrationsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int PageTag = 8;
    enum Tab { TabMyCreated = 0, TabCreateNew = 1, TabJoined = 2, TabPublic = 3 };

    explicit IntegrationsPage(QWidget *parent = nullptr);

    // What the main window does once the page is shown: loads the list in
    // the tab in view.
    void firstLoad();

    IntegrationList *listOf(IntegrationList::Kind kind) const;

public slots:
    // "创建".
    void create();

protected:
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    void onTabShown(int index);
    void checkProjectId();

    QTabWidget *m_tabs = nullptr;
    IntegrationList *m_createdList = nullptr;
    IntegrationList *m_joinedList = nullptr;
    IntegrationList *m_publicList = nullptr;
    ExactSpinBox *m_projectIdSpinBox = nullptr;
    ExactDoubleSpinBox *m_shareSpinBox = nullptr;
    QComboBox *m_userPublicCombo = nullptr;
    QComboBox *m_merchantPublicCombo = nullptr;
    QPlainTextEdit *m_descriptionEdit = nullptr;
    QPushButton *m_createButton = nullptr;
    bool m_loaded = false;
};
