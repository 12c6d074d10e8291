#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>

// The notice pop-up: a small always-on-top tool window that shows a page of
// the service in the bottom-right corner of the available screen area. It
// never takes the keyboard focus. Its title bar has a close box: it sits over
// whatever is in that corner, so the user must be able to send it away. It stays off screen until
// its first page has loaded; a page that fails to load closes it without a word; links that want a
// new window go to the browser (http and https only).
class NoticePopup : public QWidget {
    Q_OBJECT
public:
    explicit NoticePopup(QWidget *parent = nullptr);
    ~NoticePopup() override;

    // Shows the window (off screen, without activating it) and loads url.
    void navigate(const QString &url);

    // Placed in the corner once its first page has loaded.
    bool isPlaced() const { return m_placed; }
    // The web view, or null when the web module is not available.
    QWidget *webView() const { return m_webView; }

    // Where libWinPopWeb.so is looked for before the application and
    // executable directories (tests).
    static void setWebModuleDir(const QString &dir);

public slots:
    // The web view's reports; public so a test can play a page's part.
    void onDocumentComplete(bool ok);
    void onNewWindow(const QUrl &url);

signals:
    // The window has closed (and is about to be freed).
    void closed();

protected:
    void closeEvent(QCloseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void placeAboveTray();

    QWidget *m_webView = nullptr;
    bool m_placed = false;
    // The window that had the keyboard when the pop-up appeared.
    QPointer<QWidget> m_previousActive;
};

// Opens a new pop-up with url; the latest is the current one.
NoticePopup *showNoticePopup(const QString &url);
// The current pop-up, or null.
NoticePopup *currentNoticePopup();
// Closes every pop-up, the current one and older ones (at logout: the
// notice belongs to the session that opened it).
void closeNoticePopups();
