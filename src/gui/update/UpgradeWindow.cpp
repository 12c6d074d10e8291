#include "UpgradeWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

UpgradeWindow::UpgradeWindow(QWidget *owner)
    : QDialog(owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("upgradeWindow"));
    setWindowTitle(QStringLiteral("程序正在升级..."));
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(this);
    auto *messageLabel = new QLabel(QStringLiteral("正在升级中，请稍后..."), this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    layout->addWidget(messageLabel);
    layout->addWidget(m_progressBar);
    setFixedSize(424, 83);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void UpgradeWindow::setProgress(int percent)
{
    if (percent < 0) {
        m_progressBar->setRange(0, 0);
        return;
    }
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(qBound(0, percent, 100));
}

int UpgradeWindow::progress() const
{
    return m_progressBar->value();
}

bool UpgradeWindow::isBusy() const
{
    return m_progressBar->maximum() == 0;
}

void UpgradeWindow::dismiss()
{
    m_dismissed = true;
    hide();
    deleteLater();
}

void UpgradeWindow::closeEvent(QCloseEvent *e)
{
    if (m_dismissed)
        e->accept();
    else
        e->ignore();
}

void UpgradeWindow::keyPressEvent(QKeyEvent *e)
{
    // Escape would reject the dialog: the window stays until the update ends.
    if (e->key() == Qt::Key_Escape) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}
