#include "CodeAlert.h"

#include "core/settings/ClientSettings.h"
#include "gui/common/OwnClipboard.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString NotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString NotifyPath = QStringLiteral("/org/freedesktop/Notifications");

// A click anywhere on the window closes it.
class PopupFrame : public QFrame {
public:
    using QFrame::QFrame;

protected:
    void mousePressEvent(QMouseEvent *) override { hide(); }
};

} // namespace

CodeAlert::CodeAlert(QSystemTrayIcon *tray, QWidget *window, std::function<bool()> trayAvailable,
                     QObject *parent)
    : QObject(parent), m_tray(tray), m_window(window), m_trayAvailable(std::move(trayAvailable)),
      m_bus(QDBusConnection::sessionBus())
{
}

CodeAlert::~CodeAlert()
{
    delete m_popup;
}

QString CodeAlert::title()
{
    return QStringLiteral("收到验证码");
}

QString CodeAlert::message(const QString &project, const QString &number, const QString &code)
{
    return QStringLiteral("验证码：%1\n项目：%2\n号码：%3").arg(code, project, number);
}

void CodeAlert::announce(const QString &project, const QString &number, const QString &code)
{
    if (!clientSettings)
        return;
    if (clientSettings->autoCopyCode)
        OwnClipboard::put(code);
    if (m_window && !m_window->isActiveWindow())
        QApplication::alert(m_window);
    if (clientSettings->notificationSound)
        QApplication::beep();
    if (!clientSettings->desktopNotification)
        return;

    const QString head = title();
    QString text = message(project, number, code);
    if (clientSettings->autoCopyCode)
        text += QStringLiteral("\n（已复制到剪贴板）");
    if (notifyFreedesktop(head, text)) {
        emit notified(Channel::Freedesktop, head, text);
    } else if (m_tray && m_tray->isVisible() && m_trayAvailable && m_trayAvailable()) {
        m_tray->showMessage(head, text, QSystemTrayIcon::Information, ShowMs);
        emit notified(Channel::Tray, head, text);
    } else {
        showPopup(head, text);
        emit notified(Channel::Popup, head, text);
    }
}

bool CodeAlert::notifyFreedesktop(const QString &title, const QString &text)
{
    if (!m_bus.isConnected() || !m_bus.interface() ||
        !m_bus.interface()->isServiceRegistered(NotifyService).value())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(NotifyService, NotifyPath, NotifyService, "Notify");
    call << QApplication::applicationDisplayName() << uint(0) << QString() << title << text
         << QStringList() << QVariantMap() << int(ShowMs);
    // Not waited for: a slow daemon must not hold up the task frames. Its
    // answer names the notification, which a logout withdraws.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    ++m_notifyPending;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        --m_notifyPending;
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            return;
        if (m_dismissWhenAnswered)
            closeNotification(reply.value());
        else
            m_notificationId = reply.value();
        if (m_notifyPending == 0)
            m_dismissWhenAnswered = false;
    });
    return true;
}

void CodeAlert::closeNotification(uint id)
{
    if (id == 0)
        return;
    m_bus.send(QDBusMessage::createMethodCall(NotifyService, NotifyPath, NotifyService,
                                              QStringLiteral("CloseNotification"))
               << id);
}

void CodeAlert::dismiss()
{
    closeNotification(m_notificationId);
    m_notificationId = 0;
    // A notification whose number is still to come goes when it comes.
    m_dismissWhenAnswered = m_notifyPending > 0;
    if (m_popup) {
        m_popupTimer->stop();
        m_popup->hide();
        m_popupText->clear();
    }
}

void CodeAlert::showPopup(const QString &title, const QString &text)
{
    if (!m_popup) {
        auto *frame = new PopupFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                  Qt::WindowStaysOnTopHint);
        frame->setObjectName(QStringLiteral("codeAlertPopup"));
        frame->setAttribute(Qt::WA_ShowWithoutActivating);
        frame->setFrameShape(QFrame::Box);
        // The desktop's tool-tip colours: readable on a light or a dark theme.
        frame->setStyleSheet(
            QStringLiteral("#codeAlertPopup { background: palette(tool-tip-base); }"
                           " #codeAlertPopup QLabel { color: palette(tool-tip-text); }"));
        auto *v = new QVBoxLayout(frame);
        auto *head = new QLabel(title);
        head->setObjectName(QStringLiteral("codeAlertTitle"));
        head->setStyleSheet(QStringLiteral("font-weight: bold;"));
        m_popupText = new QLabel;
        m_popupText->setObjectName(QStringLiteral("codeAlertText"));
        m_popupText->setTextFormat(Qt::PlainText);
        v->addWidget(head);
        v->addWidget(m_popupText);
        m_popupTimer = new QTimer(this);
        m_popupTimer->setSingleShot(true);
        connect(m_popupTimer, &QTimer::timeout, frame, &QWidget::hide);
        m_popup = frame;
    }
    m_popupText->setText(text);
    m_popup->adjustSize();
    QScreen *screen = m_window ? m_window->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        m_popup->move(area.right() - m_popup->width() - 12, area.bottom() - m_popup->height() - 12);
    }
    m_popup->show();
    m_popup->raise();
    m_popupTimer->start(ShowMs);
}
