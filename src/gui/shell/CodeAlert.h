#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class QSystemTrayIcon;
class QTimer;
class QWidget;

// Tells the user that a task shows a new code while the client may sit in
// the background: a desktop notification naming project, number and code,
// optionally a short sound and the code on the clipboard at once, and the
// taskbar entry asking for attention when the window is not active. What it
// does is read from clientSettings at each code, so saved settings apply at once.
//
// The notification goes to the freedesktop notification service when the
// session bus has one, else to the tray icon's message, else (no daemon, no
// tray: a bare X server) to a small window of its own in the screen's corner.
class CodeAlert : public QObject {
    Q_OBJECT
public:
    enum class Channel { Freedesktop, Tray, Popup };
    Q_ENUM(Channel)

    // `tray` and `window` may be null; `trayAvailable` says whether the
    // desktop shows tray icons.
    CodeAlert(QSystemTrayIcon *tray, QWidget *window, std::function<bool()> trayAvailable,
              QObject *parent = nullptr);
    ~CodeAlert() override;

    // The bus asked for the notification service (tests use a private one).
    void setBus(const QDBusConnection &bus) { m_bus = bus; }

    static QString title();
    static QString message(const QString &project, const QString &number, const QString &code);
    // How long a notification stays, in milliseconds.
    static constexpr int ShowMs = 10000;

    // The own window of the last resort while it shows ("codeAlertPopup").
    QWidget *popup() const { return m_popup; }

public slots:
    void announce(const QString &project, const QString &number, const QString &code);
    // Takes a code still on screen away (at logout: it is the account's).
    void dismiss();

signals:
    // A notification went out (tests and the demo follow it).
    void notified(CodeAlert::Channel channel, const QString &title, const QString &text);

private:
    bool notifyFreedesktop(const QString &title, const QString &text);
    void closeNotification(uint id);
    void showPopup(const QString &title, const QString &text);

    QPointer<QSystemTrayIcon> m_tray;
    QPointer<QWidget> m_window;
    std::function<bool()> m_trayAvailable;
    QDBusConnection m_bus;
    QPointer<QWidget> m_popup;
    QLabel *m_popupText = nullptr;
    QTimer *m_popupTimer = nullptr;
    // The desktop notification shown last (0: none), and the ones whose
    // number the service has not answered yet.
    uint m_notificationId = 0;
    int m_notifyPending = 0;
    bool m_dismissWhenAnswered = false;
};
