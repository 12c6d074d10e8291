#include "WaitDialog.h"
#include "UiColours.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

WaitDialog *waitDialog = nullptr;

namespace {

// Twelve spokes turning once every 1.2 s, the usual busy wheel.
class BusyWheel : public QWidget {
public:
    explicit BusyWheel(QWidget *parent) : QWidget(parent)
    {
        m_timer.setInterval(100);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % 12;
            update();
        });
        m_timer.start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const int side = qMin(width(), height());
        p.translate(width() / 2.0, height() / 2.0);
        p.scale(side / 100.0, side / 100.0);
        for (int i = 0; i < 12; ++i) {
            const int age = (m_step - i + 12) % 12;
            QColor c(40, 110, 200);
            c.setAlphaF(1.0 - age / 13.0);
            p.setPen(QPen(c, 8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -22), QPointF(0, -40));
            p.rotate(30);
        }
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace

WaitDialog::WaitDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("waitDialog"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog);
    setWindowOpacity(180.0 / 255.0);
    setFixedSize(321, 130);

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("panel"));
    m_panel->setGeometry(0, 0, 321, 130);
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->setAutoFillBackground(true);

    m_busyWheel = new BusyWheel(m_panel);
    m_busyWheel->setObjectName(QStringLiteral("busyWheel"));
    m_busyWheel->setGeometry(112, 16, 97, 71);

    m_cancelLink = new QLabel(QStringLiteral("[取消]"), m_panel);
    m_cancelLink->setObjectName(QStringLiteral("cancelLink"));
    m_cancelLink->setStyleSheet(UiColours::textStyle(UiColours::link()) +
                                QStringLiteral(" text-decoration: underline;"));
    m_cancelLink->move(144, 93);
    m_cancelLink->adjustSize();
    m_cancelLink->setCursor(Qt::PointingHandCursor);
    m_cancelLink->installEventFilter(this);
}

WaitDialog::~WaitDialog()
{
    if (waitDialog == this)
        waitDialog = nullptr;
}

bool WaitDialog::eventFilter(QObject *obj, QEvent *e)
{
    if (obj == m_cancelLink && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        onCancelClicked();
        return true;
    }
    return QDialog::eventFilter(obj, e);
}

void WaitDialog::onCancelClicked()
{
    // Shown only as the start-up indicator there is no request to cancel; a
    // click then must not cancel the next request before it even starts.
    if (m_modal)
        cancelWait();
}

void WaitDialog::reject()
{
    // A rejected modal loop would end the wait as a cancel.
    if (!m_modal)
        QDialog::reject();
}

void WaitDialog::closeEvent(QCloseEvent *e)
{
    // While a request waits the window stays: closing it is no cancel.
    if (m_modal) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void WaitDialog::showEvent(QShowEvent *e)
{
    // The caption is kept for assistive tools; it is not drawn.
    m_panel->setAccessibleName(QStringLiteral("正在处理，请稍后..."));
    QDialog::showEvent(e);
}

void WaitDialog::centreOnDesktop()
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

int WaitDialog::execWait()
{
    if (m_preset) {
        const int r = m_preset;
        m_preset = 0;
        return r;
    }
    // Shown as a plain indicator right now: the modal wait takes it over and
    // hands it back afterwards.
    if (isVisible())
        hide();
    centreOnDesktop();
    m_modal = true;
    const int result = exec();
    m_modal = false;
    if (m_indicator)
        show();
    return result;
}

void WaitDialog::finishWait()
{
    if (m_modal)
        done(WaitCompleted);
    else
        m_preset = WaitCompleted;
}

void WaitDialog::cancelWait()
{
    if (m_modal)
        done(WaitCancelled);
    else
        m_preset = WaitCancelled;
}

void WaitDialog::showIndicator()
{
    m_indicator = true;
    if (!m_modal)
        show();
}

void WaitDialog::hideIndicator()
{
    m_indicator = false;
    if (!m_modal)
        hide();
}

WaitDialog *ensureWaitDialog()
{
    if (!waitDialog)
        waitDialog = new WaitDialog();
    return waitDialog;
}

void installWaitDialog()
{
    ServiceClient::setWaitUiFactory([]() -> WaitUi * { return ensureWaitDialog(); });
}
