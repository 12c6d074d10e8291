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

Tfmwait *WaitForm = nullptr;

namespace {

// Twelve spokes turning once every 1.2 s, the usual busy wheel.
class BusyWheel : public QWidget {
public:
    explicit BusyWheel(QWidget *parent) : QWidget(parent)
    {
        timer.setInterval(100);
        connect(&timer, &QTimer::timeout, this, [this] {
            step = (step + 1) % 12;
            update();
        });
        timer.start();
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
            const int age = (step - i + 12) % 12;
            QColor c(40, 110, 200);
            c.setAlphaF(1.0 - age / 13.0);
            p.setPen(QPen(c, 8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -22), QPointF(0, -40));
            p.rotate(30);
        }
    }

private:
    QTimer timer;
    int step = 0;
};

} // namespace

Tfmwait::Tfmwait(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmwait"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog);
    setWindowOpacity(180.0 / 255.0);
    setFixedSize(321, 130);

    panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setGeometry(0, 0, 321, 130);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);

    busyWheel = new BusyWheel(panel);
    busyWheel->setObjectName(QStringLiteral("Image1"));
    busyWheel->setGeometry(112, 16, 97, 71);

    cancelLink = new QLabel(QStringLiteral("[取消]"), panel);
    cancelLink->setObjectName(QStringLiteral("Label1"));
    cancelLink->setStyleSheet(UiColours::textStyle(UiColours::link()) +
                              QStringLiteral(" text-decoration: underline;"));
    cancelLink->move(144, 93);
    cancelLink->adjustSize();
    cancelLink->setCursor(Qt::PointingHandCursor);
    cancelLink->installEventFilter(this);
}

Tfmwait::~Tfmwait()
{
    if (WaitForm == this)
        WaitForm = nullptr;
}

bool Tfmwait::eventFilter(QObject *obj, QEvent *e)
{
    if (obj == cancelLink && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        onCancelClicked();
        return true;
    }
    return QDialog::eventFilter(obj, e);
}

void Tfmwait::onCancelClicked()
{
    // Shown only as the start-up indicator there is no request to cancel; a
    // click then must not cancel the next request before it even starts.
    if (m_modal)
        cancelWait();
}

void Tfmwait::reject()
{
    // A rejected modal loop would end the wait as a cancel.
    if (!m_modal)
        QDialog::reject();
}

void Tfmwait::closeEvent(QCloseEvent *e)
{
    // While a request waits the window stays: closing it is no cancel.
    if (m_modal) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void Tfmwait::showEvent(QShowEvent *e)
{
    // The caption is kept for assistive tools; it is not drawn.
    panel->setAccessibleName(QStringLiteral("正在处理，请稍后..."));
    QDialog::showEvent(e);
}

void Tfmwait::centreOnDesktop()
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

int Tfmwait::execWait()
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

void Tfmwait::finishWait()
{
    if (m_modal)
        done(WaitCompleted);
    else
        m_preset = WaitCompleted;
}

void Tfmwait::cancelWait()
{
    if (m_modal)
        done(WaitCancelled);
    else
        m_preset = WaitCancelled;
}

void Tfmwait::showIndicator()
{
    m_indicator = true;
    if (!m_modal)
        show();
}

void Tfmwait::hideIndicator()
{
    m_indicator = false;
    if (!m_modal)
        hide();
}

Tfmwait *ensureWaitForm()
{
    if (!WaitForm)
        WaitForm = new Tfmwait();
    return WaitForm;
}

void installWaitForm()
{
    TCode::setWaitUiFactory([]() -> TWaitUi * { return ensureWaitForm(); });
}
